// What the user is shown when a server's certificate or host key was refused: what it is, why it
// was refused, and (unless it is a host key that changed) the choice to trust it from now on.
#pragma once

#include <QMessageBox>

#include "PeerCheck.h"

class TrustDialog : public QMessageBox {
  Q_OBJECT
 public:
  // knownHostsFile: where the known host keys are kept, named in the warning on a changed key.
  TrustDialog(const PeerIdentity& identity, const QString& knownHostsFile, QWidget* parent = nullptr);
  // Shows the dialog; true when the user chose to trust.
  bool Ask();
  QPushButton* TrustButton() const { return Trust_; }  // none for a changed host key

 private:
  QPushButton* Trust_ = nullptr;
};
