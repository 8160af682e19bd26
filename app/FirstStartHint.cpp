/*
 * Lays a panel over the editors that tells the user to set up the site and offers a button for it.
 * Refresh() asks the given function whether the panel is wanted and shows or hides it. An event
 * filter on the editors keeps the panel on the one that is showing. The button triggers the
 * properties action and is enabled only when that action is.
 */
#include "FirstStartHint.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "lxDBSour.h"

// Both values are trimmed, so blanks alone count as empty. The page must name a file:
// "news/index.html" will do, "news/" will not.
bool SiteSetUp(const TlxDBSource& config) {
  const QString host = QString::fromStdString(config.GetValueAt(1, "Host")).trimmed();
  const QString page = QString::fromStdString(config.GetValueAt(1, "Datafile")).trimmed();
  return !host.isEmpty() && !page.isEmpty() && !page.endsWith(QLatin1Char('/'));
}

// The panel becomes a sibling of the first editor, and Place() copies editor geometries unchanged,
// so the editors must all have the same parent.
FirstStartHint::FirstStartHint(std::initializer_list<QWidget*> editors, QAction* properties,
                               std::function<bool()> wanted)
    : QFrame(editors.size() ? (*editors.begin())->parentWidget() : nullptr),
      labHint(new QLabel(tr("Set up your site: Web \u203a Properties"), this)),
      labDetail(new QLabel(tr("Name the server, your user name and the news page; Connect then downloads the page "
                              "for you to edit."),
                           this)),
      btProperties(new QPushButton(tr("Properties..."), this)),
      Editors_(editors),
      Wanted_(std::move(wanted)) {
  setObjectName(QStringLiteral("FirstStartHint"));
  // Drawn as the empty editor it stands over, so that it reads as the editor's own text.
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  setFrameShape(QFrame::StyledPanel);
  labHint->setObjectName(QStringLiteral("labHint"));
  QFont bold = labHint->font();
  bold.setBold(true);
  labHint->setFont(bold);
  labHint->setAlignment(Qt::AlignCenter);
  labDetail->setObjectName(QStringLiteral("labDetail"));
  labDetail->setAlignment(Qt::AlignCenter);
  labDetail->setWordWrap(true);
  btProperties->setObjectName(QStringLiteral("btProperties"));
  // Enter presses the focused button too, as in a dialog: the window is no dialog.
  btProperties->setAutoDefault(true);
  btProperties->setAccessibleDescription(labHint->text());
  // The changed signal reports only later changes, so the present state is copied first.
  btProperties->setEnabled(properties->isEnabled());
  connect(properties, &QAction::changed, btProperties,
          [this, properties] { btProperties->setEnabled(properties->isEnabled()); });
  connect(btProperties, &QPushButton::clicked, properties, &QAction::trigger);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->addStretch();
  layout->addWidget(labHint);
  layout->addWidget(labDetail);
  layout->addSpacing(6);
  layout->addWidget(btProperties, 0, Qt::AlignHCenter);
  layout->addStretch();

  for (QWidget* editor : Editors_) editor->installEventFilter(this);
  // Stays hidden until the first Refresh(), which must therefore be called once the window is set
  // up.
  hide();
}

void FirstStartHint::Refresh() {
  // The function is called without a test, so it must not be empty.
  setVisible(Wanted_());
  // Asks about visibility relative to the parent, which also holds while the window itself is not
  // yet on screen.
  if (isVisibleTo(parentWidget())) {
    Place();
    // Without this an editor higher in the stacking order would cover the panel.
    raise();
  }
}

// If no editor is showing, the panel keeps its last place; if several are, the last in the list
// decides.
void FirstStartHint::Place() {
  for (QWidget* editor : Editors_)
    if (editor->isVisibleTo(parentWidget())) setGeometry(editor->geometry());
}

// The editors move and change places when the window is resized or the editing mode changes.
bool FirstStartHint::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      // Runs also while the panel is hidden, which does no harm to the editors and keeps its place
      // current.
      Place();
      break;
    default:
      break;
  }
  // The event is only observed here; the base class's answer is passed on, so the editor still
  // handles it.
  return QFrame::eventFilter(watched, event);
}
