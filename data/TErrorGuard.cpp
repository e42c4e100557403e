#include "data/TErrorGuard.h"

#include "data/tables/TServerAddress.h"

#include <cstdio>
#include <exception>

namespace {

TErrorHandler& InstalledHandler()
{
    static TErrorHandler handler;
    return handler;
}

}  // namespace

TErrorHandler SetErrorHandler(TErrorHandler Handler)
{
    return std::exchange(InstalledHandler(), std::move(Handler));
}

void ReportError(const QString& Message)
{
    // A handler that itself fails must not take the program down from inside Qt.
    try {
        if (InstalledHandler()) {
            InstalledHandler()(Message);
            return;
        }
    } catch (...) {
    }
    std::fprintf(stderr, "%s\n", qUtf8Printable(ErrorBoxText(Message)));
}

QString CurrentExceptionMessage()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString ErrorBoxText(const QString& Message)
{
    // The last guard against a secret of an address that some text carried along.
    const QString text = TServerAddress::WithoutSecrets(Message);
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}
