// The RTU main window: the navigation tree as the user sees it, page
// switching, channel labels, the port panel over a real pseudo-terminal,
// a port that goes away, and the log window kept at the right edge.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidgetItem>
#include <memory>
#include <string>
#include <vector>

#include "support/gui_support.h"
#include "rtu_configurator/rtu_catalogue.h"
#include "rtu_configurator/rtu_profile.h"
#include "session/device_session.h"
#include "shell/rtu/quarto_dlg.h"
#include "shell/rtu/sorrel_dlg.h"
#include "support/fake_seams.h"
#include "support/pty_master.h"
#include "ui/prompt_double.h"
#include "ui/qt_ui_queue.h"

namespace {

// Fixture that builds a fresh CQuartoDlg and a CDeviceSession wired to it for each test, so
// channel relabels, selections and port state never carry over from one test to the next.
class QuartoDlg : public ::testing::Test {
 protected:
  // The configurator and the two tool pages are created with new and passed to the window in
  // CPages; the fixture keeps only raw pointers to them and never deletes them itself.
  QuartoDlg() {
    configurator_ = new CSorrelDlg;
    download_ = new QWidget;
    debug_ = new QWidget;
    dlg_ = std::make_unique<CQuartoDlg>(CQuartoDlg::CPages{download_, debug_, configurator_, &logWindow_}, prompts_);
    // Records every text the window asks the configuration view to show, so a test can tell
    // selections that reach the configurator from ones that only switch the page.
    dlg_->onSelectConfigView = [this](const QString& text) { selected_.push_back(text); };
    // The session takes the configurator and the window as two of its seams, so it can only be
    // built after both exist; the short timing profile keeps its waits brief.
    session_ = std::make_unique<CDeviceSession>(
        CSessionProgram::kRtu, profile_,
        CSessionSeams{*configurator_, prompts_, tools_, prompts_, tools_, *dlg_, &dispatch_}, CTimingProfile::Short());
  }
  // Prompts are closed first, then the session is released in the destructor body, before the
  // window, queue and prompt double it refers to are destroyed as members.
  ~QuartoDlg() override {
    prompts_.CloseAll();
    session_.reset();
  }
  // Looks up an item by its exact text and makes it current, which runs the window's own
  // current-item handling; the assertion ends this helper, with the missing text, when no item
  // matches.
  void Select(const QString& text) {
    QTreeWidgetItem* item = dlg_->FindItem(text);
    ASSERT_NE(item, nullptr) << text.toStdString();
    dlg_->Tree()->setCurrentItem(item);
  }

  // Declared before dlg_, so it outlives the window that was given its address in CPages.
  CLogDlg logWindow_{CLogDlgVariant::kRtu, nullptr};
  QWidget context_;
  // dispatch_ and prompts_ are built on this queue, which posts to context_, so the order of these
  // declarations is the order they must be constructed in.
  CQtUiQueue queue_{&context_};
  CBlockingDispatch dispatch_{queue_};
  CPromptDouble prompts_{dispatch_, queue_};
  CQuietScreen tools_;
  CMemoryPages pages_;
  CRtuCatalogue catalogue_;
  CRtuProfile profile_{catalogue_, pages_};
  CSorrelDlg* configurator_;
  QWidget* download_;
  QWidget* debug_;
  std::unique_ptr<CQuartoDlg> dlg_;
  std::unique_ptr<CDeviceSession> session_;
  std::vector<QString> selected_;
};

TEST_F(QuartoDlg, TreeAsTabledWithTitleAndNodeCaption) {
  EXPECT_EQ(dlg_->windowTitle(), "DTU-EN-1.30-MQTT-V1.0");
  QTreeWidget* tree = dlg_->Tree();
  // Exactly three top-level nodes; only Config has children, and it starts out expanded.
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Download Tool");
  EXPECT_EQ(tree->topLevelItem(1)->text(0), "Debug Tool");
  QTreeWidgetItem* config = tree->topLevelItem(2);
  EXPECT_EQ(config->text(0), "Config");
  EXPECT_TRUE(config->isExpanded());
  std::vector<QString> children;
  for (int i = 0; i < config->childCount(); ++i) children.push_back(config->child(i)->text(0));
  EXPECT_EQ(children, (std::vector<QString>{"Channel setting", "Basic Setting", "Com Setting", "Network Address",
                                            "Other Settings", "MODBUS", "MQTT"}));
  QTreeWidgetItem* channels = config->child(0);
  EXPECT_TRUE(channels->isExpanded());
  // Thirty channel nodes, named with two-digit numbers from Chan01 to Chan30.
  ASSERT_EQ(channels->childCount(), 30);
  EXPECT_EQ(channels->child(0)->text(0), "Chan01");
  EXPECT_EQ(channels->child(29)->text(0), "Chan30");
  EXPECT_EQ(dlg_->NodeCaption()->text(), "Download Tool");
  EXPECT_EQ(dlg_->NodeCaption()->palette().color(QPalette::Text), QColor(Qt::red));
  // At start the caption and the visible page both belong to the first node, Download Tool.
  EXPECT_EQ(dlg_->VisiblePage(), download_);
  ASSERT_EQ(dlg_->actions().size(), 1);
  EXPECT_EQ(dlg_->actions().front()->text(), "关于 Sorrel(&A)...");
  // Every control is reachable by its resource id.
  for (const char* id : {"1107", "1001", "1002", "1003", "1004", "1005", "1007"})
    EXPECT_NE(dlg_->findChild<QWidget*>(id), nullptr) << id;
}

TEST_F(QuartoDlg, TreeSelectsThePage) {
  struct {
    QString item;
    QWidget* page;
    QString view;  // what the configuration view is asked to show; empty: not asked
  } cases[] = {
      {"Debug Tool", debug_, ""},          {"Config", configurator_, "Config"},
      {"Chan05", configurator_, "Chan05"}, {"Basic Setting", configurator_, "Basic Setting"},
      {"MQTT", configurator_, "MQTT"},     {"Download Tool", download_, ""},
      {"Channel setting", configurator_, "Channel setting"},
  };
  // Each case clears selected_ first, so it sees only its own callback; the two tool pages switch
  // the page without a callback, while Config and every node under it pass their own text on.
  for (const auto& c : cases) {
    selected_.clear();
    Select(c.item);
    EXPECT_EQ(dlg_->VisiblePage(), c.page) << c.item.toStdString();
    EXPECT_EQ(dlg_->NodeCaption()->text(), c.item);
    // An empty view means the callback must not fire at all, not that it fires with an empty text.
    EXPECT_EQ(selected_, c.view.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.view})
        << c.item.toStdString();
  }
}

// SetPendingChannelLabel does not relabel at once; the tree changes later, so the test pumps the
// event loop until "Chan05|ADC3" can be found.
TEST_F(QuartoDlg, ChannelLabelsReachTheTreeAndSelectByTheirFirstSixCharacters) {
  dlg_->SetPendingChannelLabel(5, "ADC3");
  ASSERT_TRUE(Pump([&] { return dlg_->FindItem("Chan05|ADC3") != nullptr; }));
  selected_.clear();
  // Selecting the labelled item passes only its first six characters, "Chan05", to the
  // configuration view, while the caption shows the whole label.
  Select("Chan05|ADC3");
  EXPECT_EQ(selected_, std::vector<QString>{"Chan05"});
  EXPECT_EQ(dlg_->NodeCaption()->text(), "Chan05|ADC3");
  // A "null" label, like the one written on the line below the next, takes the channel back to its
  // bare name; two pending labels set one after the other both reach the tree.
  dlg_->SetPendingChannelLabel(5, "null");
  dlg_->SetPendingChannelLabel(7, "DI2");
  ASSERT_TRUE(Pump([&] { return dlg_->FindItem("Chan05") != nullptr && dlg_->FindItem("Chan07|DI2"); }));
  dlg_->SetPendingChannelLabel(7, "\xE6\x97\xA0");  // "无"
  EXPECT_TRUE(Pump([&] { return dlg_->FindItem("Chan07") != nullptr; }));
}

TEST_F(QuartoDlg, PortPanelOpensClosesAndSaysWhy) {
  CPtyMaster pty;
  // With a single port in the list, Start opens it; while open the button offers Close Port and
  // the port and baud boxes are locked.
  ASSERT_TRUE(dlg_->Start(session_.get(), {pty.Path()}));
  EXPECT_TRUE(session_->IsOpen());
  EXPECT_EQ(dlg_->PortButton()->text(), "Close Port");
  EXPECT_FALSE(dlg_->PortBox()->isEnabled());
  EXPECT_FALSE(dlg_->BaudBox()->isEnabled());
  // A second click closes the port and makes the settings editable again.
  dlg_->PortButton()->click();
  EXPECT_FALSE(session_->IsOpen());
  EXPECT_EQ(dlg_->PortButton()->text(), "Open Port");
  EXPECT_TRUE(dlg_->ParityBox()->isEnabled());

  // A typed path that does not exist: the panel stays editable and says why.
  dlg_->PortBox()->setEditText("/dev/no-such-port");
  dlg_->PortButton()->click();
  EXPECT_FALSE(session_->IsOpen());
  // The record joins the fixed tip to the reason the open failed.
  EXPECT_EQ(prompts_.LastRecord(),
            "Tips: >>> Please open the serial port with the correct parameters...\nNo such file or directory");
  EXPECT_EQ(dlg_->PortButton()->text(), "Open Port");

  // Any rate the driver takes, and an unlisted parity text, open as typed.
  dlg_->PortBox()->setEditText(QString::fromStdString(pty.Path()));
  dlg_->BaudBox()->setEditText("921600");
  dlg_->ParityBox()->setEditText("Whatever");
  dlg_->PortButton()->click();
  // The typed baud rate and parity text are used as they stand, and the open succeeds.
  EXPECT_TRUE(session_->IsOpen());

  // The device goes away: the port closes and the panel shows why.
  pty.Close();
  // Losing the pty is only noticed later, so the event loop is pumped until the button goes back
  // to Open Port.
  ASSERT_TRUE(Pump([&] { return dlg_->PortButton()->text() == "Open Port"; }));
  EXPECT_FALSE(session_->IsOpen());
  EXPECT_TRUE(dlg_->PortBox()->isEnabled());
  EXPECT_TRUE(dlg_->PortStatus()->text().startsWith("Port closed: "));
}

TEST_F(QuartoDlg, NoPortAtAllEndsTheStart) {
  // An empty port list makes Start return false and records the exit tip.
  EXPECT_FALSE(dlg_->Start(session_.get(), {}));
  EXPECT_EQ(prompts_.LastRecord(), "Tips: Did not find the serial port, Please check the serial port, Exit!");
}

TEST_F(QuartoDlg, ATreeLockedByAPageAndTheLogWindowAtTheRightEdge) {
  // A busy configurator locks the navigation tree and an idle one unlocks it; both changes arrive
  // posted, hence the pumps.
  configurator_->ApplyButtonMode(EButtonMode::kBusy);
  ASSERT_TRUE(Pump([&] { return !dlg_->Tree()->isEnabled(); }));
  configurator_->ApplyButtonMode(EButtonMode::kIdle);
  ASSERT_TRUE(Pump([&] { return dlg_->Tree()->isEnabled(); }));

  dlg_->show();
  logWindow_.show();
  const int width = logWindow_.width();  // its own; placing keeps it
  dlg_->move(40, 30);
  // QRect::right() is left + width - 1, so right() + 1 puts the log window's left edge directly
  // against the outer edge of the main window's frame.
  ASSERT_TRUE(Pump([&] { return logWindow_.x() == dlg_->frameGeometry().right() + 1; }));
  EXPECT_EQ(logWindow_.width(), width);
  dlg_->move(90, 60);
  // After a second move the log window follows, with its top aligned to the frame's top as well.
  EXPECT_TRUE(Pump([&] { return logWindow_.x() == dlg_->frameGeometry().right() + 1 && logWindow_.y() == dlg_->frameGeometry().top(); }));
}

}  // namespace
