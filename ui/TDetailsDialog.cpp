/*
 * Builds the report details dialog with a fixed layout: three captions beside two one-line boxes
 * and a wrapping contact box, and an OK button that hides the window and then runs the action
 * given to SetReportAction. Details and SetDetails move a TCaseDetails in and out of the boxes,
 * splitting the contact text only at its line breaks. ContactLines instead returns the lines as
 * the box wraps them, laying each block out first. Every change to a box, typed or set, emits
 * DetailsChanged.
 */
#include "ui/TDetailsDialog.h"

#include "data/TErrorGuard.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>

#include <utility>

namespace {

constexpr int CaptionFontPx = 16;
constexpr int BoxFontPx = 11;

// Copies the widget's font and changes only its size, in pixels, so captions get 16 px and boxes
// 11 px in the same family.
QFont FontOfHeight(const QWidget* widget, int pixels)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    return font;
}

}  // namespace

TDetailsDialog::TDetailsDialog(const TDetailsTexts& Texts, Qt::WindowFlags flags, QWidget* parent)
    : QWidget(parent, flags),
      Label1(new QLabel(Texts.NameCaption, this)),
      Label2(new QLabel(Texts.ProjectCaption, this)),
      Label3(new QLabel(Texts.ContactCaption, this))
{
    // Made in the order they stand in the dialog.
    Edit1 = new QLineEdit(this);
    Edit2 = new QLineEdit(this);
    Memo1 = new QPlainTextEdit(this);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    setWindowTitle(QStringLiteral("Info"));
    // A width of 0 means the control is only moved and keeps its own size; the captions use this
    // and size themselves afterwards.
    const auto place = [this](QWidget* w, const char* name, int left, int top, int width, int height, int fontPx) {
        w->setObjectName(QString::fromLatin1(name));
        w->setFont(FontOfHeight(this, fontPx));
        if (width > 0)
            w->setGeometry(left, top, width, height);
        else
            w->move(left, top);
    };
    // adjustSize fits each caption's width to its text, then the height is set to 20 so the
    // caption sits level with its 21 px box at the same top (16, 40, 64).
    for (auto [label, name, top] : {std::tuple{Label1, "Label1", 16}, {Label2, "Label2", 40}, {Label3, "Label3", 64}}) {
        place(label, name, 32, top, 0, 0, CaptionFontPx);
        label->adjustSize();
        label->resize(label->width(), 20);
    }
    place(Edit1, "Edit1", 144, 16, 241, 21, BoxFontPx);
    place(Edit2, "Edit2", 144, 40, 241, 21, BoxFontPx);
    place(Memo1, "Memo1", 144, 64, 241, 145, BoxFontPx);
    place(Button1, "Button1", 176, 232, 75, 25, BoxFontPx);

    // The contact box wraps at its own width, at word boundaries or inside a word that is too
    // long, and has no horizontal scroll bar; ContactLines reports exactly these wrapped lines.
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab leaves the contact box instead of typing a tab; the order set below is Edit1, Edit2,
    // Memo1, then OK.
    Memo1->setTabChangesFocus(true);
    // A plain window has no default button: Enter never confirms.
    Button1->setAutoDefault(false);
    Button1->setDefault(false);
    // Each box is named by its caption, for screen readers as on screen.
    for (auto [label, box] : {std::pair<QLabel*, QWidget*>{Label1, Edit1}, {Label2, Edit2}, {Label3, Memo1}}) {
        label->setBuddy(box);
        box->setAccessibleName(label->text());
    }
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Memo1);
    setTabOrder(Memo1, Button1);

    // A click runs Button1Click through Guarded; a direct call to Button1Click does not go through
    // it.
    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
    // All three boxes feed one signal, so a listener learns that something changed but not which
    // field.
    connect(Edit1, &QLineEdit::textChanged, this, &TDetailsDialog::DetailsChanged);
    connect(Edit2, &QLineEdit::textChanged, this, &TDetailsDialog::DetailsChanged);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TDetailsDialog::DetailsChanged);
}

TCaseDetails TDetailsDialog::Details() const
{
    TCaseDetails details;
    details.Name = Edit1->text();
    details.Project = Edit2->text();
    const QString contact = Memo1->toPlainText();
    // An empty box gives an empty list rather than one empty line; "a\nb" gives two lines, and a
    // trailing break adds an empty last line.
    if (!contact.isEmpty())
        details.ContactLines = contact.split(u'\n');
    return details;
}

void TDetailsDialog::SetDetails(const TCaseDetails& Details)
{
    Edit1->setText(Details.Name);
    Edit2->setText(Details.Project);
    const QString contact = Details.ContactLines.join(u'\n');
    // Setting the same text again would still tell of a change.
    if (Memo1->toPlainText() != contact)
        Memo1->setPlainText(contact);
}

void TDetailsDialog::Button1Click()
{
    // The dialog is hidden before the action runs, so it is gone while the report is made; with no
    // action set, OK only hides.
    hide();
    if (FReportAction)
        FReportAction();
}

void TDetailsDialog::SetReportAction(std::function<void()> action)
{
    FReportAction = std::move(action);
}

QString TDetailsDialog::Name() const
{
    return Edit1->text();
}

QString TDetailsDialog::Project() const
{
    return Edit2->text();
}

QStringList TDetailsDialog::ContactLines() const
{
    QStringList lines;
    const QTextDocument* document = Memo1->document();
    // The cast fails if the document uses another layout; the blocks are then read with whatever
    // layout they already have.
    const auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document->documentLayout());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Lays the block out now, so that its line breaks exist even if it has not been laid out
        // yet.
        if (layout)
            layout->ensureBlockLayout(block);
        const QString text = block.text();
        const QTextLayout* blockLayout = block.layout();
        // A block with no laid-out lines counts as one line with its whole text.
        if (!blockLayout || blockLayout->lineCount() == 0) {
            lines << text;
            continue;
        }
        // Each wrapped line is cut from the block's text by its start and length, so a paragraph
        // shown on two lines gives two entries.
        for (int i = 0; i < blockLayout->lineCount(); ++i) {
            const QTextLine line = blockLayout->lineAt(i);
            lines << text.mid(line.textStart(), line.textLength());
        }
    }
    // Only one empty line is dropped: "a\n" gives ["a"], but "a\n\n" gives ["a", ""].
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
