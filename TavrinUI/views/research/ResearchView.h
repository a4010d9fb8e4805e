#pragma once

#include "research/ResearchController.h"

#include <QWidget>
#include <functional>
#include <memory>

class JudgmentPreviewPane;
class ResearchResultsList;
class ResearchSearchBar;

// The case-law research screen: the search bar, the results column and the judgment preview. It
// keeps the controller it was given for as long as it lives and starts the controller's operations
// without waiting for them; whatever they bring shows through the controller's fields.
//
// onDone is called when the user goes back to the library; saves report through the controller.
class ResearchView : public QWidget {
    Q_OBJECT

public:
    ResearchView(std::shared_ptr<ResearchController> controller, std::function<void()> onDone,
                 QWidget* parent = nullptr);

    const std::shared_ptr<ResearchController>& controller() const { return m_controller; }
    ResearchSearchBar* searchBar() const { return m_searchBar; }
    ResearchResultsList* results() const { return m_results; }
    JudgmentPreviewPane* preview() const { return m_preview; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void selectionChanged();

    std::shared_ptr<ResearchController> m_controller;
    std::function<void()> m_onDone;
    ResearchSearchBar* m_searchBar;
    ResearchResultsList* m_results;
    JudgmentPreviewPane* m_preview;
    std::optional<QString> m_selectedId;
};
