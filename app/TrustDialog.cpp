/*
 * Turns the identity of a refused server into one of five messages: a certificate that is changed
 * or unverified, or a host key that is revoked, changed or unknown. The constructor picks the case
 * and returns early, so the order of its tests decides which message wins. Only the certificate
 * and unknown-key cases add a trust button; Ask runs the box and reports whether that button
 * closed it.
 */
#include "TrustDialog.h"

#include <QDir>
#include <QPushButton>

#include "TrustStore.h"

namespace {

// Names and values are escaped because the box renders HTML: a subject holding "<b>" must show as
// those characters. Both go into one arg() call, so a "%2" inside a name is not taken for the
// place of the value.
QString Rows(const QList<std::pair<QString, QString>>& rows) {
  QString html = QStringLiteral("<table cellspacing=\"2\">");
  for (const auto& [name, value] : rows)
    html +=
        QStringLiteral("<tr><td><b>%1</b>&nbsp;</td><td>%2</td></tr>").arg(name.toHtmlEscaped(), value.toHtmlEscaped());
  return html + QStringLiteral("</table>");
}

}  // namespace

TrustDialog::TrustDialog(const PeerIdentity& identity, const QString& knownHostsFile, QWidget* parent)
    : QMessageBox(parent) {
  setObjectName(QStringLiteral("TrustDialog"));
  setTextFormat(Qt::RichText);
  // Escaped once for all the messages below. The known-hosts name further down is built from the
  // raw identity.Host instead and escaped only when it is inserted.
  const QString host = identity.Host.toHtmlEscaped();
  if (identity.Type == PeerIdentity::Certificate) {
    setWindowTitle(identity.Changed ? tr("Server certificate changed") : tr("Server certificate not trusted"));
    setIcon(QMessageBox::Warning);
    setText(
        identity.Changed
            ? tr("<p>The server <b>%1</b> shows a certificate that is <b>not the one trusted for it before</b>. "
                 "Someone may be listening in, or the server has a new certificate.</p>"
                 "<p>Nothing was sent to the server. Trust the new certificate only if its owner told you it "
                 "changed.</p>")
                  .arg(host)
            : tr("<p>The certificate of the server <b>%1</b> could not be verified: %2.</p>"
                 "<p>Nothing was sent to the server. Trust it only if you know this is your server's certificate.</p>")
                  .arg(host, identity.Problem.toHtmlEscaped()));
    setInformativeText(Rows({{tr("Subject:"), identity.Subject},
                             {tr("Issuer:"), identity.Issuer},
                             {tr("Valid from:"), identity.ValidFrom},
                             {tr("Valid until:"), identity.ValidUntil},
                             {tr("SHA-256:"), identity.Fingerprint}}));
    Trust_ = addButton(tr("Trust this certificate for this host"), QMessageBox::AcceptRole);
    Trust_->setAccessibleDescription(tr("Keep this certificate as trusted for this host and connect"));
    // Cancel is the default button, so Enter pressed without reading does not trust the
    // certificate.
    setDefaultButton(addButton(QMessageBox::Cancel));
    defaultButton()->setAccessibleDescription(tr("Do not connect; nothing is sent to the server"));
    return;
  }
  const int colon = identity.Host.lastIndexOf(QLatin1Char(':'));
  const QString knownName = TrustStore::KnownHostName(identity.Host.left(colon), identity.Host.mid(colon + 1).toInt());
  // Tested before Changed, so a key that is both gets the revoked message. RevokedLine is the line
  // in the known hosts file; 0 means not revoked.
  if (identity.RevokedLine > 0) {
    setWindowTitle(tr("Host key revoked"));
    setIcon(QMessageBox::Critical);
    setText(tr("<p><b>The host key of %1 is marked as revoked</b> in line %2 of <tt>%3</tt>: it must not be used "
               "again. Nothing was sent to the server.</p><p>Ask the server's owner for its new key.</p>")
                .arg(host)
                .arg(identity.RevokedLine)
                .arg(QDir::toNativeSeparators(knownHostsFile).toHtmlEscaped()));
    setInformativeText(Rows({{tr("Key type:"), identity.KeyType}, {tr("SHA-256:"), identity.Fingerprint}}));
    setDefaultButton(addButton(QMessageBox::Ok));
    defaultButton()->setAccessibleDescription(tr("Close the message; nothing is sent to the server"));
    return;
  }
  if (identity.Changed) {
    // Never a question here: a changed key is removed on purpose by the user, or not at all.
    setWindowTitle(tr("Host key changed"));
    setIcon(QMessageBox::Critical);
    setText(tr("<p><b>The host key of %1 has changed.</b> Someone may be listening in on the connection, or the "
               "server was set up anew. Nothing was sent to the server.</p>"
               "<p>If the server's owner confirms that its key changed, remove the old key and connect again:</p>"
               "<pre>ssh-keygen -R '%2' -f '%3'</pre>")
                .arg(host, knownName.toHtmlEscaped(), QDir::toNativeSeparators(knownHostsFile).toHtmlEscaped()));
    setInformativeText(Rows({{tr("New key:"), identity.KeyType}, {tr("SHA-256:"), identity.Fingerprint}}));
    setDefaultButton(addButton(QMessageBox::Ok));
    defaultButton()->setAccessibleDescription(tr("Close the message; nothing is sent to the server"));
    return;
  }
  setWindowTitle(tr("Unknown host key"));
  setIcon(QMessageBox::Question);
  setText(tr("<p>The server <b>%1</b> is not known yet. Compare its host key's fingerprint with the one your "
             "provider gives before you trust it.</p><p>Nothing was sent to the server.</p>")
              .arg(host));
  setInformativeText(Rows({{tr("Key type:"), identity.KeyType}, {tr("SHA-256:"), identity.Fingerprint}}));
  Trust_ = addButton(tr("Trust"), QMessageBox::AcceptRole);
  Trust_->setAccessibleDescription(tr("Keep this host key as trusted for this host and connect"));
  setDefaultButton(addButton(QMessageBox::Cancel));
  defaultButton()->setAccessibleDescription(tr("Do not connect; nothing is sent to the server"));
}

bool TrustDialog::Ask() {
  exec();
  // Trust_ stays null when the box offers no trust. Without the first test, a null clickedButton()
  // would equal it and count as consent.
  return Trust_ && clickedButton() == Trust_;
}
