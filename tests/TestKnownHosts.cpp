// known_hosts read as OpenSSH reads it: the lines that name a host are those `ssh-keygen -F` finds,
// whatever else the file holds, and over SFTP a known key connects, a revoked one is refused with
// its line, and trusting a key already there adds no second line.
#include <memory>

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "FtpClient.h"
#include "FtpServers.h"
#include "KnownHosts.h"
#include "QtPrinters.h"
#include "TrustStore.h"

namespace {

// Stderr and the exit code are ignored, which SshKeygenFinds relies on: ssh-keygen -F exits with
// an error when no line matches, and that must read as an empty result. A program still running
// after 30 seconds fails the test but does not stop it.
QByteArray Output(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
  return process.readAllStandardOutput();
}

// A file that cannot be opened reads as empty, so callers must check the content where the
// difference matters.
QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERT macros return from the enclosing function, so this helper has to stay void, and a
// failure here ends the helper and not the test. The file is closed on return, so a program
// started next sees all the bytes.
void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// "type base64" of a new key pair's public key.
QByteArray NewKey(const QTemporaryDir& folder, const QString& name, const char* type) {
  // The name must be new in the folder, since ssh-keygen asks before it overwrites a key. The
  // empty passphrase after -N keeps it from asking for one.
  const QString path = folder.filePath(name);
  Output(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QLatin1String(type),
                                        QStringLiteral("-N"), QString(), QStringLiteral("-f"), path});
  // A .pub line is "type base64 comment" and the comment is dropped. If no file was written,
  // value() gives empty words instead of failing on the index.
  const QList<QByteArray> words = Read(path + QStringLiteral(".pub")).split(' ');
  return words.value(0) + ' ' + words.value(1);
}

// The lines ssh-keygen finds for the name, as "number mark" with mark "", "REVOKED" or "CA".
QStringList SshKeygenFinds(const QString& file, const QString& name) {
  QStringList found;
  const QRegularExpression line(QStringLiteral("^# Host .* found: line (\\d+) ?(\\S*)"));
  for (const QString& text :
       QString::fromUtf8(Output(QStringLiteral("ssh-keygen"), {QStringLiteral("-F"), name, QStringLiteral("-f"), file}))
           .split(QLatin1Char('\n'))) {
    const QRegularExpressionMatch match = line.match(text);
    if (match.hasMatch()) found << match.captured(1) + QLatin1Char(' ') + match.captured(2);
  }
  return found;
}

// Spells the lines KnownHosts finds exactly as SshKeygenFinds does, so the two lists can be
// compared whole, order included.
QStringList WeFind(const QString& file, const QString& host, int port) {
  QStringList found;
  for (const KnownHosts::Line& line : KnownHosts(file).For(host, port))
    found << QString::number(line.Number) + QLatin1Char(' ') +
                 (line.Mark == KnownHosts::Line::Revoked         ? QStringLiteral("REVOKED")
                  : line.Mark == KnownHosts::Line::CertAuthority ? QStringLiteral("CA")
                                                                 : QString());
  return found;
}

// Builds one file of awkward lines, compares the lines found for each name with those of
// ssh-keygen, then checks the verdict for single keys.
TEST(KnownHostsTest, TheLinesOfAHostAreThoseSshKeygenFinds) {
  QTemporaryDir folder;
  const QByteArray one = NewKey(folder, QStringLiteral("one"), "ed25519");
  const QByteArray two = NewKey(folder, QStringLiteral("two"), "ed25519");
  const QByteArray rsa = NewKey(folder, QStringLiteral("three"), "rsa");
  // Hashed names, as `ssh-keygen -H` writes them.
  const QString hashed = folder.filePath(QStringLiteral("hashed"));
  Write(hashed, "hashed.example " + one + "\n[127.0.0.1]:2200 " + rsa + "\n");
  Output(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-H"), QStringLiteral("-f"), hashed});
  // Without this check a failed -H would leave plain names in the file, and the hashed cases would
  // pass without testing anything.
  ASSERT_TRUE(Read(hashed).startsWith("|1|")) << Read(hashed).toStdString();
  const QByteArray file =
      "a stray word\n"
      "[127.0.0.1]:2222 " +
      one +
      "\n"
      "# " +
      QByteArray(20000, 'c') +
      "\n"
      "@revoked * " +
      two + "\n" + QByteArray("\x01\xff\x00 binary garbage \xfe\n", 21) + "*.example.org,!bad.example.org " + one +
      " " + QByteArray(9000, 'x') +
      "\n"
      "@cert-authority *.example.org " +
      two +
      "\n"
      "@unknown-marker other " +
      one +
      "\n"
      "host3,HOST4 " +
      rsa +
      "\n"
      "host3 ssh-ed25519 AAAAnotbase64!!\n"
      "host3 ssh-rsa " +
      one.split(' ')[1] + "\n" +  // a key of another type than named
      Read(hashed) + "  \t indented " + two +
      "\r\n"
      "[127.0.0.1]:2222 " +
      rsa + " last line without its end";
  const QString path = folder.filePath(QStringLiteral("known_hosts"));
  Write(path, file);
  // The same address appears with three ports, since an entry for port 2222 must not answer for 22
  // or 2200. "host4" is written HOST4 in the file, and "bad.example.org" is excluded by the
  // pattern that admits its siblings.
  const struct {
    const char* host;
    int port;
  } names[] = {{"127.0.0.1", 2222},     {"127.0.0.1", 22}, {"127.0.0.1", 2200}, {"a.example.org", 22},
               {"bad.example.org", 22}, {"host3", 22},     {"host4", 22},       {"hashed.example", 22},
               {"indented", 22},        {"other", 22}};
  for (const auto& name : names) {
    SCOPED_TRACE(std::string(name.host) + ":" + std::to_string(name.port));
    // ssh-keygen -F takes host and port as one name, so Name has to produce the spelling used in
    // the file.
    const QString shown = QString::fromUtf8(KnownHosts::Name(QLatin1String(name.host), name.port));
    EXPECT_EQ(WeFind(path, QLatin1String(name.host), name.port), SshKeygenFinds(path, shown));
  }
  const KnownHosts hosts(path);
  int line = 0;
  const auto check = [&](const char* host, int port, const QByteArray& key) {
    return hosts.Check(QLatin1String(host), port, key.split(' ')[0], key.split(' ')[1], &line);
  };
  EXPECT_EQ(check("127.0.0.1", 2222, one), KnownHosts::Verdict::Known);
  EXPECT_EQ(check("127.0.0.1", 2222, two), KnownHosts::Verdict::Revoked);
  EXPECT_EQ(line, 4);
  EXPECT_EQ(check("a.example.org", 22, rsa), KnownHosts::Verdict::Unknown);
  EXPECT_EQ(check("host3", 22, NewKey(folder, QStringLiteral("four"), "rsa")), KnownHosts::Verdict::Changed);
  EXPECT_EQ(check("hashed.example", 22, one), KnownHosts::Verdict::Known);
}

// Over SFTP to a real sshd: lines the library cannot read hide nothing, a revoked key is refused
// with its line, and a key already known is never appended again.
TEST(KnownHostsTest, SftpTakesTheFileAsOpenSshDoes) {
  QString why;
  const std::unique_ptr<TestFtpServer> server = TestFtpServer::Start(TestFtpServer::Sshd, TestFtpServer::Plain, &why);
  ASSERT_TRUE(server) << why.toStdString();
  server->PutFile(QStringLiteral("index.html"), "page\r\n");
  QTemporaryDir folder;
  FtpClient client;
  client.Transport = FtpClient::Sftp;
  client.HostName = server->Host().toStdString();
  client.UserName = server->User().toStdString();
  client.PassWord = server->Password().toStdString();
  // The client and the TrustStore below share this folder, so what the store writes is what the
  // next Connect reads.
  client.TrustFolder = folder.path();
  client.Timeout = 10;
  client.HostFileName = server->PagePath(QStringLiteral("index.html")).toStdString();
  client.LocalFileName = folder.filePath(QStringLiteral("datafile.brv"));
  // The folder holds no known key yet, so the first Connect has to be refused. That refusal is how
  // the test obtains the server's key.
  ASSERT_FALSE(client.Connect());
  ASSERT_TRUE(client.PeerRefused());
  const PeerIdentity peer = client.Peer();
  const TrustStore trust(folder.path());
  ASSERT_TRUE(trust.Trust(peer, why)) << why.toStdString();
  const QByteArray known = Read(trust.KnownHostsFile());
  // The added revocation carries the server's own key but names another host, so it must not stop
  // the connection.
  Write(trust.KnownHostsFile(), "a stray word\n\x01\xff garbage\n@revoked other.example " + peer.KeyType.toLatin1() +
                                    ' ' + peer.Key + "\n" + known);
  ASSERT_TRUE(client.Connect()) << client.LastFailure().toStdString();
  ASSERT_TRUE(client.Get()) << client.LastFailure().toStdString();
  client.Quit();
  const QByteArray before = Read(trust.KnownHostsFile());
  ASSERT_TRUE(trust.Trust(peer, why)) << why.toStdString();
  EXPECT_EQ(Read(trust.KnownHostsFile()), before) << "a second line for a known host";

  Write(trust.KnownHostsFile(), before + "@revoked * " + peer.KeyType.toLatin1() + ' ' + peer.Key + "\n");
  EXPECT_FALSE(client.Connect());
  ASSERT_TRUE(client.PeerRefused());
  EXPECT_EQ(client.Peer().RevokedLine, before.count('\n') + 1);
  EXPECT_TRUE(client.Peer().Problem.contains(QStringLiteral("revoked in line %1").arg(before.count('\n') + 1)))
      << client.Peer().Problem.toStdString();
  // Trusting must fail as well, or a revoked key could be accepted again through the store.
  EXPECT_FALSE(trust.Trust(client.Peer(), why));
}

}  // namespace
