/*
 * Builds the DTU configurator window on the shared configurator window. The constructor adds the
 * path box and "Browse.." to the file row, puts the five setting pages into a page stack in
 * kPageOrder's order, and wires the file controls to the navigation lock and the router's unsaved
 * count to the window. AttachDtu must follow once the session exists: it stores the core, profile,
 * dialogs and file buttons, ties the basic page's clock to the core, and passes the rest to
 * Attach. OnButton takes Save and Load Config itself and leaves every other button to the shared
 * window.
 */
#include "shell/dtu/linden_dlg.h"


namespace {

// Each entry pairs a control id from EControlId with its caption and the EConfigButton that
// OnButton receives when it is pressed.
const CConfigButtonDef kButtons[] = {
    {CLindenDlg::kReloadId, "Reload", EConfigButton::kReload, 0},
    {CLindenDlg::kSaveId, "Save", EConfigButton::kSave, 0},
    {CLindenDlg::kLoadId, "Load", EConfigButton::kLoad, 0},
    {CLindenDlg::kFactoryId, "Factory Setting", EConfigButton::kFactory, 0},
    {CLindenDlg::kRestartId, "Restart", EConfigButton::kRestart, 0},
    {CLindenDlg::kSaveConfigId, "Save Config", EConfigButton::kSaveConfig, 1},
    {CLindenDlg::kLoadConfigId, "Load Config", EConfigButton::kLoadConfig, 1},
    {CLindenDlg::kLogToggleId, "<<", EConfigButton::kLogToggle, 1},
};

// The log toggle's caption while clicking it would bring the log window back; its starting caption
// is "<<".
const char kShowLog[] = ">>";
// The setting pages in the frame, with their resource ids.
struct CPageDef {
  const char* name;
  int id;
};
// The stack gets the pages in this order; each id becomes the page's object name.
const CPageDef kPageOrder[] = {{lindenpage::kBasic, 133},
                               {lindenpage::kNetwork, 134},
                               {lindenpage::kSms, 138},
                               {lindenpage::kModbus, 139},
                               {lindenpage::kMqtt, 147}};

}  // namespace

CLindenDlg::CLindenDlg(QWidget* parent) : CConfiguratorWindow(kButtons, parent) {
  browse_ = new QPushButton("Browse..", this);
  browse_->setObjectName(QString::number(kBrowseId));
  path_ = new QLineEdit(this);
  path_->setObjectName(QString::number(kPathId));
  path_->setAccessibleName("Configuration file");
  AddToFileRow(path_);
  AddToFileRow(browse_);

  stack_ = std::make_unique<CPageStack>(Frame(), QMargins(2, 10, 2, 2));
  pages_ = new CLindenPageSet(stack_->Parent());
  for (const CPageDef& def : kPageOrder) {
    QWidget* page = pages_->Page(def.name);
    // Pages carry their numeric ids as object names, as the path box and "Browse.." do.
    page->setObjectName(QString::number(def.id));
    stack_->Add(page, def.name);
  }

  // The two file controls follow the button modes as the buttons do.
  connect(this, &CConfiguratorWindow::navigationLocked, this, [this](bool locked) {
    browse_->setEnabled(!locked);
    path_->setEnabled(!locked);
  });
  // The router's count goes straight to the shared window.
  connect(&pages_->Router(), &CFieldRouter::unsavedCountChanged, this, [this](int count) { SetUnsavedCount(count); });

  connect(browse_, &QPushButton::clicked, this, [this] { OnBrowse(); });
}

void CLindenDlg::AttachDtu(CConfigurator* core, CDtuProfile* profile, CFileDialogs* dialogs, CConfigFileButtons files,
                           QWidget* logWindow, CLogSink* logSink) {
  core_ = core;
  profile_ = profile;
  dialogs_ = dialogs;
  files_ = files;
  logWindow_ = logWindow;
  // The clock callback checks core_ each time, so clock text set while no core is attached is
  // dropped.
  CClockSetter& clock = pages_->Basic().Clock();
  clock.onClockText = [this](const std::string& text) {
    if (core_) core_->SetClockText(text);
  };
  onClockControls = [&clock](bool enable) { clock.EnableControls(enable); };
  // files_ keeps its own copy before the original is moved into Attach; OnBrowse and OnLoadConfig
  // read that copy.
  Attach(core, dialogs, std::move(files), logWindow, logSink);
}

void CLindenDlg::ShowPage(const QString& treeText) {
  // Choosing a page brings the log window back; the toggle says so too.
  QPushButton* toggle = Button(EConfigButton::kLogToggle);
  // The toggle is clicked only when it reads ">>", so a log window already shown is not toggled
  // away.
  if (toggle && toggle->text() == kShowLog) toggle->click();
  if (logWindow_) logWindow_->show();
  stack_->Show(pages_->Page(treeText));
}

void CLindenDlg::HideBasicPage() {
  // Any other page stays shown; only the basic page is taken down.
  if (ShownPage() == &pages_->Basic()) stack_->Show(nullptr);
}

QWidget* CLindenDlg::ShownPage() const { return stack_->Shown(); }

void CLindenDlg::OnButton(EConfigButton does) {
  // Save and Load Config act in the DTU's own way (see the header).
  switch (does) {
    case EConfigButton::kSave: OnSave(); return;
    case EConfigButton::kLoadConfig: OnLoadConfig(); return;
    default: CConfiguratorWindow::OnButton(does); return;
  }
}

void CLindenDlg::OnSave() {
  if (core_ && profile_) profile_->OnSaveButton(*core_);
}

void CLindenDlg::OnBrowse() {
  // Before AttachDtu there are no dialogs and "Browse.." does nothing; a cancelled dialog returns
  // an empty path and leaves the box unchanged.
  if (!dialogs_) return;
  const std::string path = dialogs_->AskOpenPath(this, files_.loadDialog);
  if (!path.empty()) path_->setText(QString::fromStdString(path));
}

void CLindenDlg::OnLoadConfig() {
  // The box's text is passed as it stands, empty or not; nothing happens until AttachDtu has set a
  // load callback.
  if (files_.load) files_.load(path_->text().toStdString());
}
