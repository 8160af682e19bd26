#include "WarningSigns.h"

#include <QLabel>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>

TWarningSigns::TWarningSigns(QWidget& window, QTabWidget& pages, QWidget& logPage, QLabel& drafts)
    : Window_(window), Pages_(pages), LogPage_(logPage), Drafts_(drafts) {}

void TWarningSigns::MarkLog(bool marked) {
  // Drafts that are not written keep the mark until they are again, whatever the commands did.
  CommandFailed_ = marked;
  const int index = Pages_.indexOf(&LogPage_);
  const bool shown = marked || DraftsFailing_;
  Pages_.setTabIcon(index, shown ? Window_.style()->standardIcon(QStyle::SP_MessageBoxWarning) : QIcon());
  Pages_.setTabToolTip(index, marked           ? tr("The last command failed: the log says why")
                              : DraftsFailing_ ? tr("Unposted changes are not saved as drafts: the status bar says why")
                                               : QString());
}

void TWarningSigns::ShowDraftsState(const QString& sentence, bool failing) {
  // The bar has room for a few words; the whole sentence is a pointer away.
  DraftsFailing_ = failing;
  Drafts_.setText(failing ? tr("\u26A0 Unposted changes are not saved as drafts")
                          : tr("Unposted changes are saved as drafts again"));
  Drafts_.setToolTip(sentence);
  Drafts_.setAccessibleDescription(sentence);
  MarkLog(CommandFailed_);
  // That drafts are written again is news for a while, not a state to show for good.
  if (!failing)
    QTimer::singleShot(15000, this, [this] {
      if (DraftsFailing_) return;
      Drafts_.clear();
      Drafts_.setToolTip(QString());
    });
}
