#include "PeerCheck.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <QCryptographicHash>
#include <QFile>

#include "KnownHosts.h"
#include <arpa/inet.h>

namespace {

// Where a TLS context keeps the check that its connections answer to.
int CheckIndex() {
  // The index is reserved once per process; the setter and the getter must use the same one.
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

int VerifyCallback(int preverified, X509_STORE_CTX* store) {
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* check = ssl ? static_cast<PeerCheck*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), CheckIndex())) : nullptr;
  // Without a PeerCheck to ask, the certificate is refused.
  return check ? check->VerifyCertificate(preverified, store) : 0;
}

// curl hands over each new TLS context before it connects: the name check and the verification
// become ours, so that a certificate the user trusted can be accepted and every other is examined.
CURLcode PrepareContext(CURL*, void* context, void* check) {
  auto* ctx = static_cast<SSL_CTX*>(context);
  SSL_CTX_set_ex_data(ctx, CheckIndex(), check);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, &VerifyCallback);
  return CURLE_OK;
}

int KeyCallback(CURL*, const curl_khkey*, const curl_khkey* found, curl_khmatch match, void* check) {
  return static_cast<PeerCheck*>(check)->MatchHostKey(found, static_cast<int>(match));
}

QString BioText(const std::function<void(BIO*)>& print) {
  BIO* bio = BIO_new(BIO_s_mem());
  print(bio);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // The data belongs to the BIO, so it is copied into the string before the BIO is freed.
  QString text = QString::fromUtf8(data, static_cast<qsizetype>(size));
  BIO_free(bio);
  return text;
}

QString NameText(const X509_NAME* name) {
  // Without the ESC_MSB flag, letters outside ASCII stay as UTF-8, which BioText decodes, instead
  // of turning into backslash escapes.
  return BioText([name](BIO* bio) { X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB); });
}

QString TimeText(const ASN1_TIME* time) {
  return BioText([time](BIO* bio) { ASN1_TIME_print(bio, time); });
}

QString CertificateFingerprint(X509* certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!X509_digest(certificate, EVP_sha256(), digest, &length)) return {};
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex(':').toUpper());
}

// The key's own type name: the first string of an SSH public key blob.
QString BlobKeyType(const QByteArray& blob) {
  if (blob.size() < 4) return {};
  const auto* bytes = reinterpret_cast<const unsigned char*>(blob.constData());
  // The length is four bytes, highest first: 00 00 00 0B is 11, and the next 11 bytes read
  // "ssh-ed25519". A length beyond the rest of the blob gives an empty type.
  const quint32 length = (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | bytes[3];
  if (length > static_cast<quint32>(blob.size() - 4)) return {};
  return QString::fromLatin1(blob.mid(4, static_cast<qsizetype>(length)));
}

}  // namespace

QString HostKeyFingerprint(const QByteArray& base64Key) {
  const QByteArray digest = QCryptographicHash::hash(QByteArray::fromBase64(base64Key), QCryptographicHash::Sha256);
  // The 32 digest bytes make 43 base64 characters once the padding is dropped, the form OpenSSH
  // shows.
  return QStringLiteral("SHA256:") + QString::fromLatin1(digest.toBase64(QByteArray::OmitTrailingEquals));
}

void PeerCheck::CheckCertificate(CURL* handle, const std::string& host, int port, const QString& pinned) {
  Host_ = host;
  Pinned_ = pinned;
  HostPort_ = QStringLiteral("%1:%2").arg(QString::fromStdString(host)).arg(port);
  // curl loads the authorities and runs the chain check; the host name is checked by OpenSSL as
  // part of the chain, so a pinned certificate can stand in for both.
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
  // curl copies string options, so the temporary byte array may end with this statement.
  if (!AuthorityFile.isEmpty()) curl_easy_setopt(handle, CURLOPT_CAINFO, AuthorityFile.toLocal8Bit().constData());
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &PrepareContext);
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, this);
}

int PeerCheck::VerifyCertificate(int preverified, void* storeContext) {
  auto* store = static_cast<X509_STORE_CTX*>(storeContext);
  if (X509_STORE_CTX_get_error_depth(store) == 0 && X509_STORE_CTX_get_current_cert(store)) {
    // The name the certificate must carry, checked once per chain at the server's own certificate.
    X509* leaf = X509_STORE_CTX_get_current_cert(store);
    unsigned char address[16];
    const bool numeric =
        inet_pton(AF_INET, Host_.c_str(), address) == 1 || inet_pton(AF_INET6, Host_.c_str(), address) == 1;
    const int named = numeric ? X509_check_ip_asc(leaf, Host_.c_str(), 0)
                              : X509_check_host(leaf, Host_.data(), Host_.size(), 0, nullptr);
    if (named != 1 && preverified) {
      X509_STORE_CTX_set_error(store, numeric ? X509_V_ERR_IP_ADDRESS_MISMATCH : X509_V_ERR_HOSTNAME_MISMATCH);
      preverified = 0;
    }
  }
  X509* certificate = X509_STORE_CTX_get0_cert(store);
  if (!certificate) return 0;
  const QString fingerprint = CertificateFingerprint(certificate);
  if (Seen_.Type != PeerIdentity::Certificate || Seen_.Fingerprint != fingerprint) {
    Seen_ = {};
    Seen_.Type = PeerIdentity::Certificate;
    Seen_.Host = HostPort_;
    Seen_.Fingerprint = fingerprint;
    Seen_.Subject = NameText(X509_get_subject_name(certificate));
    Seen_.Issuer = NameText(X509_get_issuer_name(certificate));
    Seen_.ValidFrom = TimeText(X509_get0_notBefore(certificate));
    Seen_.ValidUntil = TimeText(X509_get0_notAfter(certificate));
  }
  if (!Pinned_.isEmpty()) {
    if (fingerprint.compare(Pinned_, Qt::CaseInsensitive) == 0) {
      X509_STORE_CTX_set_error(store, X509_V_OK);
      return 1;
    }
    Seen_.Changed = true;
    Seen_.Problem = QStringLiteral("it is not the certificate that was trusted for this host");
    return 0;
  }
  if (preverified) return 1;
  if (Seen_.Problem.isEmpty())
    Seen_.Problem = QString::fromUtf8(X509_verify_cert_error_string(X509_STORE_CTX_get_error(store)));
  return 0;
}

void PeerCheck::CheckHostKey(CURL* handle, const std::string& host, int port, const QString& knownHostsFile) {
  Host_ = host;
  Port_ = port;
  KnownHostsFile_ = knownHostsFile;
  HostPort_ = QStringLiteral("%1:%2").arg(QString::fromStdString(host)).arg(port);
  // The SSH library stops reading a known-hosts file at its first line it cannot parse, and knows no
  // markers: it reads only this host's plain lines, and the decision is taken here from the whole file.
  HostLines_ = std::make_unique<QTemporaryFile>();
  Known_ = KnownHosts(knownHostsFile);  // read once per connection, for the library and for the check
  const QByteArray lines = Known_.PlainLinesFor(QString::fromStdString(host), port);
  if (HostLines_->open() && HostLines_->write(lines) == lines.size() && HostLines_->flush())
    curl_easy_setopt(handle, CURLOPT_SSH_KNOWNHOSTS, QFile::encodeName(HostLines_->fileName()).constData());
  else
    curl_easy_setopt(handle, CURLOPT_SSH_KNOWNHOSTS, QFile::encodeName(knownHostsFile).constData());
  curl_easy_setopt(handle, CURLOPT_SSH_KEYFUNCTION, &KeyCallback);
  curl_easy_setopt(handle, CURLOPT_SSH_KEYDATA, this);
}

int PeerCheck::MatchHostKey(const void* foundKey, int match) {
  const auto* found = static_cast<const curl_khkey*>(foundKey);
  Seen_ = {};
  Seen_.Type = PeerIdentity::HostKey;
  Seen_.Host = HostPort_;
  const QByteArray blob = found->len == 0 ? QByteArray::fromBase64(QByteArray(found->key))
                                          : QByteArray(found->key, static_cast<qsizetype>(found->len));
  Seen_.Key = blob.toBase64();
  Seen_.KeyType = BlobKeyType(blob);
  Seen_.Fingerprint = HostKeyFingerprint(Seen_.Key);
  (void)match;  // the library's own match saw only part of the file
  int line = 0;
  switch (Known_.Check(QString::fromStdString(Host_), Port_, Seen_.KeyType.toLatin1(), Seen_.Key, &line)) {
    case KnownHosts::Verdict::Known:
      return CURLKHSTAT_FINE;
    case KnownHosts::Verdict::Revoked:
      Seen_.RevokedLine = line;
      Seen_.Problem = QStringLiteral("the server's host key is marked as revoked in line %1 of \"%2\"")
                          .arg(line)
                          .arg(KnownHostsFile_);
      return CURLKHSTAT_REJECT;
    case KnownHosts::Verdict::Changed:
      Seen_.Changed = true;
      Seen_.Problem = QStringLiteral("the server's host key is not the one known for this host");
      return CURLKHSTAT_REJECT;
    case KnownHosts::Verdict::Unknown:
      break;
  }
  Seen_.Problem = QStringLiteral("the server's host key is not known yet");
  return CURLKHSTAT_REJECT;
}
