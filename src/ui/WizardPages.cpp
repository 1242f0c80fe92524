/*
 * Keeps pages_ and the stack in the same order, so one number picks both a widget and its
 * handlers. Changes of page all go through activatePage().
 */
#include "ui/WizardPages.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantrel::ui {

WizardPages::WizardPages(QWidget* parent) : QWidget(parent), stack_(new QStackedWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(stack_);
}

// The stack takes ownership of the widget and displays the first one added at once, but its
// handler waits for activation.
int WizardPages::addPage(QWidget* page, Handler onPage, Handler onExit) {
    stack_->addWidget(page);
    pages_.push_back({page, std::move(onPage), std::move(onExit)});
    return pageCount() - 1;
}

void WizardPages::setPageHandler(int page, Handler onPage) {
    if (page >= 0 && page < pageCount()) pages_[page].onPage = std::move(onPage);
}

void WizardPages::setExitHandler(int page, Handler onExit) {
    if (page >= 0 && page < pageCount()) pages_[page].onExit = std::move(onExit);
}

void WizardPages::start() {
    if (active_ < 0) activatePage(0);
}

// Before start() active_ is -1, so this opens page 0.
void WizardPages::nextPage() {
    if (active_ + 1 < pageCount()) activatePage(active_ + 1);
}

void WizardPages::previousPage() {
    if (active_ > 0) activatePage(active_ - 1);
}

void WizardPages::activatePage(int n) {
    if (n < 0 || n >= pageCount() || n == active_) return;
    if (active_ >= 0 && pages_[active_].onExit) pages_[active_].onExit();
    // The exit handler above still sees the old number in activePage(); the page handler below
    // sees n.
    active_ = n;
    stack_->setCurrentIndex(n);
    if (pages_[n].onPage) pages_[n].onPage();
}

QWidget* WizardPages::page(int n) const {
    return n >= 0 && n < pageCount() ? pages_[n].widget : nullptr;
}

}  // namespace vantrel::ui
