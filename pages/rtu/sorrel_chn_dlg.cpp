/*
 * Keeps each of the thirty channels' hardware binding as a numeric code and turns it into a list
 * position, a display name and the input sub-page shown under the list. Each channel code is a
 * CCodeField and each ADC or DI parameter a CInputField, all registered with the router in the
 * constructor; input fields keep values in a cache until EnsureInput first builds the input's
 * sub-page and attaches them to its controls. A choice in the list runs OnHardwareChosen, SetCode
 * and ShowBinding; a load runs CCodeField::Give; both pass the channel's new label to
 * onPendingLabel.
 */
#include "pages/rtu/sorrel_chn_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>

#include "pages/common/page_layout.h"
#include "rtu_configurator/rtu_keys.h"

namespace {

using K = EControlKind;

// ADC code 201+n is list position 1+n and DI code 101+n is position 9+n, so 203 is position 3
// (ADC2) and 105 is position 13 (DI4); ListPosition and OnHardwareChosen invert each other over
// these ranges.
constexpr int kAdcCodeBase = 201;
constexpr int kDiCodeBase = 101;
constexpr int kAdcListBase = 1;  // "ADC0" is the second entry
constexpr int kDiListBase = 9;   // "DI0" follows "ADC7"
const char kNull[] = "null";
const char kTab[] = "Communication Para";

const char* const kAdcTypes[] = {"Vol", "Cur"};
const char* const kSwitches[] = {"close", "open"};
// The list shows "Vol" before "Cur" but their codes are 1 and 0, so the list index is not the
// stored value.
const valueform::CCodedEntry kAdcTypeCodes[] = {{"1", "Vol"}, {"0", "Cur"}};
const valueform::CCodedEntry kSwitchCodes[] = {{"1", "open"}, {"0", "close"}};
constexpr CFieldForm kAdcType{valueform::EValueForm::kCodedList, kAdcTypeCodes, "0"};
constexpr CFieldForm kSwitch{valueform::EValueForm::kCodedList, kSwitchCodes, "0"};

// Each controlId in kAdcParameters and kDiParameters must name a control in the matching table
// here, because EnsureInput looks up control, form and caption by that id and dereferences the
// form.
const CControlDef kAdcControls[] = {
    {"Adc Type:", K::kList, 1157, kAdcTypes, kAdcType},
    {"Up Range:", K::kEdit, 1242},
    {"Low Range:", K::kEdit, 1243},
    {"Input The Max Cur(Vol):", K::kEdit, 1028, {}, {}, nullptr, false, nullptr, false, "Vol(0-5V)"},
    {"Input The Min Cur(Vol):", K::kEdit, 1244, {}, {}, nullptr, false, nullptr, false, "Cur(4-20ma)"},
    {"Collect Switch:", K::kList, 1158, kSwitches, kSwitch},
    {"Up Parameter:", K::kEdit, 1278},
};
const CControlDef kDiControls[] = {
    {"Collect Switch:", K::kList, 1157, kSwitches, kSwitch},
    {"Up Parameter:", K::kEdit, 1274},
};

// The parameters of an input panel: key, control, and the cache's start.
struct CInputParameter {
  int key;
  int controlId;
  const char* initial;
};
// This order is the order of CInput::fields, which EnsureInput pairs by index with these same
// entries; list parameters start from "0", edits from empty.
const CInputParameter kAdcParameters[] = {
    {kKeyAdcUpRange, 1242, ""},  {kKeyAdcLowRange, 1243, ""},  {kKeyAdcCurUp, 1028, ""},
    {kKeyAdcCurLow, 1244, ""},   {kKeyAdcType, 1157, "0"},     {kKeyAdcIfCollect, 1158, "0"},
    {kKeyAdcUpParam, 1278, ""},
};
const CInputParameter kDiParameters[] = {{kKeyDiIfCollect, 1157, "0"}, {kKeyDiUpParam, 1274, ""}};

std::span<const CInputParameter> InputParameters(bool adc) {
  if (adc) return kAdcParameters;
  return kDiParameters;
}

// The hardware list: "null", "ADC0".."ADC7", "DI0".."DI7".
QStringList HardwareEntries() {
  QStringList entries{kNull};
  for (int n = 0; n < CSorrelChnDlg::kInputCount; ++n) entries << QString("ADC%1").arg(n);
  for (int n = 0; n < CSorrelChnDlg::kInputCount; ++n) entries << QString("DI%1").arg(n);
  return entries;
}

// Any code outside both ranges, 0 included, maps to position 0, the "null" entry.
int ListPosition(int code) {
  if (code >= kAdcCodeBase && code < kAdcCodeBase + CSorrelChnDlg::kInputCount)
    return code - kAdcCodeBase + kAdcListBase;
  if (code >= kDiCodeBase && code < kDiCodeBase + CSorrelChnDlg::kInputCount) return code - kDiCodeBase + kDiListBase;
  return 0;
}

}  // namespace

// --- the channel binding of one channel, as a page field.
class CSorrelChnDlg::CCodeField : public CPageField {
 public:
  CCodeField(CSorrelChnDlg& page, int channel) : page_(page), channel_(channel) {}

  void Give(const std::string& value) override {
    // The exact text is kept beside its parsed code so Read can hand it back unchanged while the
    // code still matches.
    const int code = valueform::ParseLeadingInteger(value);
    given_ = value;
    codeAtGiven_ = code;
    page_.codes_[channel_] = code;
    page_.PendLabel(channel_);
    // Only the channel on view changes what is shown; a load does not move the view.
    if (channel_ == page_.current_) page_.ShowBinding();
    Update();
  }
  std::string Read() override {
    page_.PendLabel(channel_);
    const int code = page_.codes_[channel_];
    // Unchanged since the last Give, the given text itself comes back; otherwise the decimal code,
    // e.g. "104" after DI3 was chosen.
    if (given_ && code == codeAtGiven_) return *given_;
    return std::to_string(code);
  }
  void Accept(const std::string& value) override {
    // Only a value equal to what the page would send now becomes the new baseline; the Read here
    // also re-sends the label.
    if (Read() != value) return;
    given_ = value;
    codeAtGiven_ = page_.codes_[channel_];
    Update();
  }
  bool Given() const override { return given_.has_value(); }
  bool Edited() const override { return edited_; }
  // The code changed on the page.
  void Update() {
    // Edited means the code differs from the one at the last Give or Accept; listeners hear only
    // transitions.
    const bool edited = page_.codes_[channel_] != codeAtGiven_;
    if (edited == edited_) return;
    edited_ = edited;
    if (onEditedChanged) onEditedChanged(edited);
  }

 private:
  CSorrelChnDlg& page_;
  const int channel_;
  std::optional<std::string> given_;
  int codeAtGiven_ = 0;
  bool edited_ = false;
};

// --- one parameter of an input: the panel cache, and the control once the panel exists.
class CSorrelChnDlg::CInputField : public CPageField {
 public:
  explicit CInputField(const char* initial) : cache_(initial) {}

  // Called once per field by EnsureInput; the cached value goes to the new control before the edit
  // callback is set, so that hand-over is not forwarded.
  void Attach(QWidget* control, const CFieldForm& form, QLabel* caption, QObject* owner) {
    bound_ = new CBoundField(control, form, owner);
    bound_->SetCaption(caption);
    bound_->Give(cache_);
    bound_->onEditedChanged = [this](bool edited) {
      if (onEditedChanged) onEditedChanged(edited);
    };
  }
  // Before the sub-page exists only the cache changes, so a load into an input never shown still
  // reads back.
  void Give(const std::string& value) override {
    cache_ = value;
    given_ = true;
    if (bound_) bound_->Give(value);
  }
  std::string Read() override {
    if (bound_) cache_ = bound_->Read();
    return cache_;
  }
  void Accept(const std::string& value) override {
    // Without a control nothing can be edited, so there is no baseline to move.
    if (bound_) bound_->Accept(value);
  }
  bool Given() const override { return given_; }
  bool Edited() const override { return bound_ && bound_->Edited(); }

 private:
  std::string cache_;
  bool given_ = false;
  CBoundField* bound_ = nullptr;
};

// --- sub-pages.

CInputSubPage::CInputSubPage(bool adc, int input, QWidget* parent) : QTabWidget(parent) {
  setObjectName(QString(adc ? "ADC%1" : "DI%1").arg(input));
  auto* panel = new QWidget(this);
  panel->setObjectName(adc ? "CSorrelChnCommAdcDlg" : "CSorrelChnCommDiDlg");
  auto* grid = new QGridLayout(panel);
  controls_ = adc ? BuildControls(panel, grid, kAdcControls) : BuildControls(panel, grid, kDiControls);
  // The empty last row takes the spare height so the controls stay at the top; column 1 takes the
  // spare width.
  grid->setRowStretch(grid->rowCount(), 1);
  grid->setColumnStretch(1, 1);
  addTab(panel, kTab);
}

// --- the page.

CSorrelChnDlg::CSorrelChnDlg(CFieldRouter& router, const QString& pageName, QWidget* parent) : QWidget(parent) {
  hardware_ = new QComboBox(this);
  hardware_->setObjectName("hardware");
  hardware_->addItems(HardwareEntries());
  hardware_->setCurrentIndex(0);
  auto* rows = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(pagelayout::MakeCaption(this, "Hardware", hardware_));
  top->addWidget(hardware_);
  top->addStretch(1);
  rows->addLayout(top);
  inputArea_ = new QVBoxLayout;
  rows->addLayout(inputArea_, 1);

  // codeFields_ is filled in channel order so SetCode can index it by channel; each code field is
  // registered as instance `channel` of the channel-type key.
  for (int channel = 0; channel < kChannelCount; ++channel) {
    codeFields_.push_back(std::make_unique<CCodeField>(*this, channel));
    router.Register(kKeyChannelType, channel, codeFields_.back().get(), pageName);
  }
  for (bool adc : {true, false}) {
    const std::span<const CInputParameter> parameters = InputParameters(adc);
    for (int input = 0; input < kInputCount; ++input) {
      CInput& slot = adc ? adc_[input] : di_[input];
      for (const CInputParameter& p : parameters) {
        inputFields_.push_back(std::make_unique<CInputField>(p.initial));
        slot.fields.push_back(inputFields_.back().get());
        // ADC and DI inputs both use instances 0..7 and are told apart by their keys; slot.fields
        // follows the parameter order.
        router.Register(p.key, input, inputFields_.back().get(), pageName);
      }
    }
  }
  // Connected after setCurrentIndex(0) above, so filling the list does not run OnHardwareChosen.
  connect(hardware_, &QComboBox::currentIndexChanged, this, [this] { OnHardwareChosen(); });
}

CSorrelChnDlg::~CSorrelChnDlg() = default;

std::string CSorrelChnDlg::DisplayName(int code) {
  const int position = ListPosition(code);
  // E.g. 108 is position 16, "DI7"; 201 is position 1, "ADC0"; an unknown code gives "null".
  if (position >= kDiListBase) return "DI" + std::to_string(position - kDiListBase);
  if (position >= kAdcListBase) return "ADC" + std::to_string(position - kAdcListBase);
  return kNull;
}

CInputSubPage* CSorrelChnDlg::InputPage(bool adc, int input) const {
  if (input < 0 || input >= kInputCount) return nullptr;
  return (adc ? adc_ : di_)[input].page;
}

void CSorrelChnDlg::PendLabel(int channel) {
  if (onPendingLabel) onPendingLabel(channel + 1, DisplayName(codes_[channel]));
}

void CSorrelChnDlg::ShowChannel(int channel) {
  if (channel < 0 || channel >= kChannelCount) return;
  current_ = channel;
  PendLabel(channel);
  ShowBinding();
}

void CSorrelChnDlg::ShowBinding() {
  const int position = ListPosition(codes_[current_]);
  {
    // Showing a binding is not choosing one: the code stays as it is (a
    // code no entry stands for keeps its value).
    const QSignalBlocker quiet(hardware_);
    hardware_->setCurrentIndex(position);
  }
  // Every built sub-page is hidden first so at most one shows; position 0 shows none.
  for (CInput& input : adc_)
    if (input.page) input.page->hide();
  for (CInput& input : di_)
    if (input.page) input.page->hide();
  if (position >= kDiListBase) {
    // Building on first show is what attaches the input's cached fields to controls.
    EnsureInput(false, position - kDiListBase)->show();
  } else if (position >= kAdcListBase) {
    EnsureInput(true, position - kAdcListBase)->show();
  }
}

void CSorrelChnDlg::OnHardwareChosen() {
  const int position = hardware_->currentIndex();
  int code = 0;
  // Position to code: position 12 gives 101+12-9 = 104 (DI3), position 3 gives 201+3-1 = 203
  // (ADC2), position 0 gives 0.
  if (position >= kDiListBase) {
    code = kDiCodeBase + position - kDiListBase;
  } else if (position >= kAdcListBase) {
    code = kAdcCodeBase + position - kAdcListBase;
  }
  SetCode(current_, code);
  ShowBinding();
}

void CSorrelChnDlg::SetCode(int channel, int code) {
  codes_[channel] = code;
  PendLabel(channel);
  // The code field compares against its baseline, so the page's edited mark follows the list.
  codeFields_[channel]->Update();
}

CInputSubPage* CSorrelChnDlg::EnsureInput(bool adc, int input) {
  CInput& slot = (adc ? adc_ : di_)[input];
  if (slot.page) return slot.page;
  slot.page = new CInputSubPage(adc, input, this);
  slot.page->hide();
  inputArea_->addWidget(slot.page);
  const std::span<const CInputParameter> parameters = InputParameters(adc);
  for (size_t i = 0; i < parameters.size(); ++i) {
    const int id = parameters[i].controlId;
    const CControlSet& controls = slot.page->Controls();
    // fields[i] and parameters[i] are the same parameter because both were filled in this
    // parameter order.
    slot.fields[i]->Attach(controls.Control(id), *controls.Form(id), controls.Caption(id), slot.page);
  }
  return slot.page;
}
