#pragma once
// The setting pages of a configurator window's frame, one shown at a time
// (or none), each in a scroll area so that a small window scrolls a page
// instead of squeezing or clipping it.

#include <QMargins>
#include <QScrollArea>
#include <QStackedWidget>
#include <QString>
#include <QVBoxLayout>
#include <map>

class CPageStack {
 public:
  CPageStack(QWidget* frame, QMargins margins) {
    stack_ = new QStackedWidget(frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(margins);
    layout->addWidget(stack_);
    none_ = new QWidget(stack_);
    stack_->addWidget(none_);
  }

  // The stack's own widget, to make pages in before they are added.
  QWidget* Parent() const { return stack_; }
  // `name` names the page's scroll area for a screen reader.
  void Add(QWidget* page, const QString& name) {
    auto* holder = new QScrollArea(stack_);
    holder->setObjectName(page->objectName() + "Scroll");
    holder->setAccessibleName(name);
    holder->setFrameShape(QFrame::NoFrame);
    holder->setWidgetResizable(true);
    holder->setWidget(page);
    page->show();
    holders_[page] = holder;
    stack_->addWidget(holder);
  }
  // Shows `page`, or no page for null or a page not added.
  void Show(QWidget* page) {
    const auto it = holders_.find(page);
    stack_->setCurrentWidget(it == holders_.end() ? none_ : it->second);
  }
  // The page shown now; null when none is.
  QWidget* Shown() const {
    for (const auto& [page, holder] : holders_)
      if (stack_->currentWidget() == holder) return page;
    return nullptr;
  }

 private:
  QStackedWidget* stack_ = nullptr;
  QWidget* none_ = nullptr;
  std::map<QWidget*, QScrollArea*> holders_;
};
