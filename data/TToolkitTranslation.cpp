#include "data/TToolkitTranslation.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <cctype>
#include <cstring>
#include <utility>

namespace {

// Qt's Swedish catalogue, with the texts that newer Qt versions moved to other contexts
// looked up where the catalogue still keeps them: the standard buttons under their dialog
// button box, and the file dialog's texts under its predecessor, some with a mnemonic.
class TQtCatalogue : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        QString text = QTranslator::translate(context, source, disambiguation, n);
        if (!text.isEmpty() || !context || !source)
            return text;
        static const std::pair<const char*, const char*> Older[] = {{"QPlatformTheme", "QDialogButtonBox"},
                                                                    {"QGnomeTheme", "QDialogButtonBox"},
                                                                    {"QFileDialog", "Q3FileDialog"}};
        for (const auto& [newer, older] : Older) {
            if (std::strcmp(context, newer) != 0)
                continue;
            text = QTranslator::translate(older, source, disambiguation, n);
            if (!text.isEmpty())
                return text;
            // Known there only with a mnemonic ("Look &in:" for "Look in:"): shown without it.
            const QByteArray plain(source);
            if (plain.contains('&'))
                return text;
            for (int i = 0; i < plain.size(); ++i) {
                if (!std::isalpha(static_cast<unsigned char>(plain[i])))
                    continue;
                const QByteArray marked = plain.left(i) + '&' + plain.mid(i);
                text = QTranslator::translate(older, marked.constData(), disambiguation, n);
                if (!text.isEmpty())
                    return text.remove(QLatin1Char('&'));
            }
        }
        return text;
    }
};

// Swallows the change of language that installing a catalogue announces: the windows that
// are open keep the texts they have (a button box would otherwise put back its standard
// texts over the program's own).
class TQuietLanguageChange : public QObject {
public:
    TQuietLanguageChange() { QCoreApplication::instance()->installEventFilter(this); }
    ~TQuietLanguageChange() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        QCoreApplication::removePostedEvents(nullptr, QEvent::LanguageChange);
    }
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::LanguageChange; }
};

TLanguage gActive = TLanguage::English;

// Loaded on first use and kept with the application; null when it cannot be had.
QTranslator* Catalogue(TLanguage Language)
{
    if (Language != TLanguage::Swedish || !QCoreApplication::instance())
        return nullptr;
    static QPointer<QTranslator> swedish;
    static bool missing = false;
    if (!swedish && !missing) {
        auto* catalogue = new TQtCatalogue(QCoreApplication::instance());
        if (catalogue->load(QStringLiteral("qt_sv"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            swedish = catalogue;
        else
            delete catalogue;
        missing = !swedish;
    }
    return swedish;
}

void Activate(TLanguage Language)
{
    if (Language == gActive)
        return;
    const TQuietLanguageChange quiet;
    if (QTranslator* old = Catalogue(gActive))
        QCoreApplication::removeTranslator(old);
    if (QTranslator* wanted = Catalogue(Language))
        QCoreApplication::installTranslator(wanted);
    gActive = Language;
}

}  // namespace

TToolkitTranslation::TToolkitTranslation(TLanguage Language) : FPrevious(gActive)
{
    Activate(Language);
}

TToolkitTranslation::~TToolkitTranslation()
{
    Activate(FPrevious);
}

bool TToolkitTranslation::Available(TLanguage Language)
{
    return Language == TLanguage::English || Catalogue(Language) != nullptr;
}
