/*
 * Shows the two versions of an item that is in conflict and returns which one the user keeps. The
 * constructor stacks three parts made by helper methods: an introduction, the two texts side by
 * side and the row of buttons. A choice button stores its answer and accepts the dialog, and Ask()
 * reads that answer once the modal loop has ended. Any other way out counts as cancelling.
 */
#include "ConflictDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

ConflictDialog::ConflictDialog(const ConflictVersions& versions, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ConflictDialog"));
  setWindowTitle(tr("Changed on both sides"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Intro(versions));
  // Only this part has a stretch factor, so the two texts take the spare height. The helpers
  // return layouts without a parent; addLayout() makes them part of the dialog's.
  layout->addLayout(Sides(versions), 1);
  layout->addLayout(Buttons(versions));
  resize(640, 360);
}

QLabel* ConflictDialog::Intro(const ConflictVersions& versions) {
  // The page and item names are escaped because the label shows markup. One arg() call fills both
  // places, so a page name that contains "%2" is not filled in by the item.
  QString intro =
      (versions.Restoring ? tr("<p>The page <b>%1</b> changed on the server since your unposted changes were "
                               "made, and this %2 was changed both in them and there.</p>"
                               "<p>Which version is kept? Cancel leaves the changes in their draft.</p>")
                          : tr("<p>The page <b>%1</b> changed on the server since Connect, and this %2 was "
                               "changed both here and there.</p><p>Which version is kept? Nothing has been "
                               "uploaded yet.</p>"))
          .arg(versions.Page.toHtmlEscaped(), versions.Item.toHtmlEscaped());
  // The count is filled into its own sentence before it is joined on, so a percent sign in the
  // names above is not touched. A single conflict gets no count.
  if (versions.Count > 1) intro += tr("<p>Conflict %1 of %2.</p>").arg(versions.Number).arg(versions.Count);
  auto* label = new QLabel(intro, this);
  label->setWordWrap(true);
  return label;
}

QGridLayout* ConflictDialog::Sides(const ConflictVersions& versions) {
  auto* sides = new QGridLayout;
  // Fills one column, caption above and text below, and returns the box so that the caller can
  // keep it for the accessors.
  const auto side = [&](int column, const QString& caption, const QString& text, const char* name) {
    sides->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(caption.toHtmlEscaped()), this), 0, column);
    auto* box = new QPlainTextEdit(this);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(caption);
    box->setAccessibleDescription(tr("The %1 in this version").arg(versions.Item));
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // An empty text stands for an item deleted on that side; the words shown in its place are
    // display only, and the buttons test the versions themselves.
    box->setPlainText(text.isEmpty() ? tr("(deleted)") : text);
    sides->addWidget(box, 1, column);
    return box;
  };
  Mine_ = side(0, tr("Your version"), versions.Mine, "meMine");
  Theirs_ = side(1, tr("On the server"), versions.Theirs, "meTheirs");
  return sides;
}

QHBoxLayout* ConflictDialog::Buttons(const ConflictVersions& versions) {
  auto* buttons = new QHBoxLayout;
  KeepMine_ = new QPushButton(tr("Keep &mine"), this);
  KeepTheirs_ = new QPushButton(tr("Keep the &server's"), this);
  KeepBoth_ = new QPushButton(tr("Keep &both"), this);
  KeepMine_->setAccessibleDescription(tr("Keep your version of the %1").arg(versions.Item));
  KeepTheirs_->setAccessibleDescription(tr("Keep the version on the server of the %1").arg(versions.Item));
  KeepBoth_->setObjectName(QStringLiteral("btKeepBoth"));
  // An item deleted on one side leaves nothing to put beside the other.
  const bool both = !versions.Mine.isEmpty() && !versions.Theirs.isEmpty();
  // If Mine is empty and Theirs is not, for example, this is disabled and the tooltip says why.
  KeepBoth_->setEnabled(both);
  KeepBoth_->setToolTip(both ? tr("Keep one item with both versions of each text changed on both sides, yours first; "
                                  "its date, anchor and address stay yours")
                             : tr("The item was deleted on one side: keep one version or the other"));
  Cancel_ = new QPushButton(versions.Restoring ? tr("&Cancel the restore") : tr("&Cancel the post"), this);
  Cancel_->setAccessibleDescription(versions.Restoring ? tr("Stop restoring the unposted changes")
                                                       : tr("Stop the post; nothing is uploaded"));
  buttons->addWidget(KeepMine_);
  buttons->addWidget(KeepTheirs_);
  buttons->addWidget(KeepBoth_);
  buttons->addStretch(1);
  buttons->addWidget(Cancel_);
  // Enter keeps nothing by chance: the default is to cancel.
  Cancel_->setDefault(true);
  // The choice is stored before accept(), because that call ends exec() and Ask() then returns
  // what is stored.
  const auto choose = [this](ConflictChoice choice) {
    Choice_ = choice;
    accept();
  };
  connect(KeepMine_, &QPushButton::clicked, this, [choose] { choose(ConflictChoice::KeepMine); });
  connect(KeepTheirs_, &QPushButton::clicked, this, [choose] { choose(ConflictChoice::KeepTheirs); });
  connect(KeepBoth_, &QPushButton::clicked, this, [choose] { choose(ConflictChoice::KeepBoth); });
  connect(Cancel_, &QPushButton::clicked, this, &QDialog::reject);
  return buttons;
}

ConflictChoice ConflictDialog::Ask() {
  // Reset for each showing, so that an answer from an earlier call is not carried over.
  Choice_ = ConflictChoice::Cancel;
  return exec() == QDialog::Accepted ? Choice_ : ConflictChoice::Cancel;
}
