#include "BookmarkPrompt.h"

#include "design/DesignFont.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

BookmarkPrompt::BookmarkPrompt(int pageIndex, const QString& title, QWidget* parent) : QDialog(parent) {
    setModal(true);
    const QString heading = QStringLiteral("Bookmark page %1").arg(pageIndex + 1);
    setWindowTitle(heading);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(12);
    auto* label = new QLabel(heading, this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(textStyleFont(TextStyle::Headline));
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    m_field = new QLineEdit(title, this);
    m_field->setPlaceholderText(QStringLiteral("Name (e.g. Annexure 2)"));
    m_field->setMinimumWidth(260);
    m_field->selectAll();
    column->addWidget(m_field);
    auto* buttons = new QDialogButtonBox(this);
    m_add = buttons->addButton(QStringLiteral("Add"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_add->setDefault(true);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        Q_EMIT added(m_field->text());
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}
