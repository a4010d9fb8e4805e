#pragma once

#include "signin/SignInMode.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class AuthController;
class PasswordResetAlert;
class QScrollArea;
class QStackedLayout;
class SignInBrandColumn;
class SignInFormColumn;
class SignInModel;

// The screen shown while nobody is signed in. Wide layout: the brand column beside a scrolling form
// column of W × 0.4 points (at least 330, at most 430) on the system background. Compact layout
// (a window narrower than 700 points, or when told so): the form column alone, at most 480 points
// wide and centred, with the logo row above the header. The screen's state lives in its
// SignInModel, so a change of layout keeps everything typed. It opens in registration mode;
// Ctrl+Shift+K opens the firm access-key form, which no control leads to.
class SignInView : public QWidget {
    Q_OBJECT

public:
    using Mode = SignInMode;

    explicit SignInView(AuthController* account, QWidget* parent = nullptr);

    SignInModel* model() const { return m_model; }

    // Compact when told so, else when the window is narrower than 700 points.
    bool isCompact() const;
    // nullopt: decide from the window width.
    void setCompactOverride(std::optional<bool> compact);

    static constexpr int kCompactBelowWidth = 700;
    // The wide layout's form width for a window width.
    static int formWidth(int windowWidth);

    SignInFormColumn* formColumn() const { return m_column; }
    // Null in the compact layout.
    SignInBrandColumn* brandColumn() const { return m_brand; }
    QScrollArea* formScrollArea() const { return m_scroll; }
    // The open password-reset alert, if any.
    PasswordResetAlert* resetAlert() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void updateWidths();
    void openResetAlert();

    SignInModel* m_model;
    std::optional<bool> m_compactOverride;
    std::optional<bool> m_builtCompact;
    QStackedLayout* m_stack;
    QPointer<QWidget> m_page;
    SignInFormColumn* m_column = nullptr;
    SignInBrandColumn* m_brand = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPointer<PasswordResetAlert> m_alert;
};
