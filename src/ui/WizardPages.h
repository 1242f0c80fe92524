#pragma once

#include <QWidget>
#include <functional>
#include <vector>

class QStackedWidget;

namespace vantrel::ui {

// Pages shown one at a time, in the order they were added. A change of page
// runs the exit handler of the page left, shows the new page and then runs
// its page handler. No navigation of its own: the owner calls the operations.
class WizardPages : public QWidget {
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    explicit WizardPages(QWidget* parent = nullptr);

    // Adds a page at the end and returns its number (from 0).
    int addPage(QWidget* page, Handler onPage = {}, Handler onExit = {});
    void setPageHandler(int page, Handler onPage);
    void setExitHandler(int page, Handler onExit);

    // Makes the first page active and runs its page handler; once, after the
    // owner has finished setting up.
    void start();

    void nextPage();      // nothing on the last page
    void previousPage();  // nothing on the first page
    // Nothing when n is the active page or no page.
    void activatePage(int n);

    int activePage() const { return active_; }  // -1 before Start
    int pageCount() const { return static_cast<int>(pages_.size()); }
    QWidget* page(int n) const;

private:
    struct Entry {
        QWidget* widget;
        Handler onPage;
        Handler onExit;
    };

    QStackedWidget* stack_;
    std::vector<Entry> pages_;
    int active_ = -1;
};

}  // namespace vantrel::ui
