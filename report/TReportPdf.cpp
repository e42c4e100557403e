#include "report/TReportPdf.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QXmlStreamWriter>

#include <stdexcept>

#include "ViloVersion.h"
#include "data/MessageText.h"
#include "data/TFileWriter.h"
#include "data/TSettingsFile.h"
#include "report/TReportRenderer.h"

namespace {

constexpr int DotsPerInch = 1200;
const char* const FolderKey = "Report/PdfFolder";

// The text without the characters that XML 1.0 does not allow (control characters,
// unpaired surrogates, U+FFFE and U+FFFF): the metadata must stay well-formed.
QString XmlSafe(const QString& text)
{
    QString safe;
    for (const char32_t c : text.toUcs4()) {
        const bool allowed = c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c < 0xd800) ||
                             (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff);
        if (allowed)
            safe += QString::fromUcs4(&c, 1);
    }
    return safe;
}

// The program that made the document, as its creator and producer: no toolkit's name.
QString ProgramName()
{
    return QStringLiteral("Vilo " VILO_VERSION);
}

// The document information's producer, which the writer always fills with its toolkit's
// name and version, replaced by ProgramName. The new text goes in the old one's place,
// padded with spaces, so that no object moves and the cross-reference table stays true.
QByteArray WithOwnProducer(QByteArray Document)
{
    const QByteArray key = "\n/Producer (";
    const qsizetype start = Document.indexOf(key);
    if (start < 0)
        throw std::runtime_error("The PDF writer gave a document without a producer");
    const qsizetype open = start + key.size() - 1;
    qsizetype close = open + 1;
    for (int depth = 1; close < Document.size(); ++close) {
        if (Document[close] == '\\')
            ++close;
        else if (Document[close] == '(')
            ++depth;
        else if (Document[close] == ')' && --depth == 0)
            break;
    }
    const QByteArray own = '(' + ProgramName().toLatin1() + ')';
    const qsizetype room = close + 1 - open;
    if (close >= Document.size() || own.size() > room)
        throw std::runtime_error("The PDF writer left no room for the producer's name");
    return Document.replace(open, room, own + QByteArray(room - own.size(), ' '));
}

// One language alternative of a text property, as the XMP packet holds titles.
void WriteAlternative(QXmlStreamWriter& xml, const QString& property, const QString& text)
{
    xml.writeStartElement(property);
    xml.writeStartElement(QStringLiteral("rdf:Alt"));
    xml.writeStartElement(QStringLiteral("rdf:li"));
    xml.writeAttribute(QStringLiteral("xml:lang"), QStringLiteral("x-default"));
    xml.writeCharacters(text);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
}

// The XMP packet of a PDF/A-1b document: title and subject, and the creator, producer and
// dates that must agree with the document information QPdfWriter writes beside it.
QByteArray XmpPacket(const QString& subject, const QDateTime& created)
{
    QByteArray xmp;
    QXmlStreamWriter xml(&xmp);
    xml.setAutoFormatting(true);
    xml.writeProcessingInstruction(QStringLiteral("xpacket"), QStringLiteral("begin='' id='W5M0MpCehiHzreSzNTczkc9d'"));
    xml.writeNamespace(QStringLiteral("adobe:ns:meta/"), QStringLiteral("x"));
    xml.writeStartElement(QStringLiteral("adobe:ns:meta/"), QStringLiteral("xmpmeta"));
    xml.writeNamespace(QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#"), QStringLiteral("rdf"));
    xml.writeStartElement(QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#"), QStringLiteral("RDF"));
    const auto description = [&](const QString& uri, const QString& prefix) {
        xml.writeStartElement(QStringLiteral("rdf:Description"));
        xml.writeNamespace(uri, prefix);
        xml.writeAttribute(QStringLiteral("rdf:about"), QString());
    };

    description(QStringLiteral("http://purl.org/dc/elements/1.1/"), QStringLiteral("dc"));
    WriteAlternative(xml, QStringLiteral("dc:title"), TReportPdf::Title());
    const QString safeSubject = XmlSafe(subject);
    if (!safeSubject.isEmpty())
        WriteAlternative(xml, QStringLiteral("dc:description"), safeSubject);
    xml.writeEndElement();

    // With its offset from UTC, as the document information gives it.
    const QString date = created.toOffsetFromUtc(created.offsetFromUtc()).toString(Qt::ISODate);
    description(QStringLiteral("http://ns.adobe.com/xap/1.0/"), QStringLiteral("xmp"));
    xml.writeAttribute(QStringLiteral("xmp:CreatorTool"), ProgramName());
    xml.writeAttribute(QStringLiteral("xmp:CreateDate"), date);
    xml.writeAttribute(QStringLiteral("xmp:ModifyDate"), date);
    xml.writeEndElement();

    description(QStringLiteral("http://ns.adobe.com/pdf/1.3/"), QStringLiteral("pdf"));
    xml.writeAttribute(QStringLiteral("pdf:Producer"), ProgramName());
    xml.writeEndElement();

    description(QStringLiteral("http://www.aiim.org/pdfa/ns/id/"), QStringLiteral("pdfaid"));
    xml.writeAttribute(QStringLiteral("pdfaid:part"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("pdfaid:conformance"), QStringLiteral("B"));
    xml.writeEndElement();

    xml.writeEndElement();  // rdf:RDF
    xml.writeEndElement();  // x:xmpmeta
    xml.writeProcessingInstruction(QStringLiteral("xpacket"), QStringLiteral("end='w'"));
    return xmp;
}

// The creation date as the document information holds it, to the second.
QByteArray InfoDate(const QDateTime& when)
{
    QByteArray date = "/CreationDate (D:" + when.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    const int offsetMin = when.offsetFromUtc() / 60;
    if (offsetMin == 0)
        return date + "Z)";
    const int minutes = qAbs(offsetMin);
    return date + (offsetMin < 0 ? '-' : '+') + QByteArray::number(minutes / 60).rightJustified(2, '0') + '\'' +
           QByteArray::number(minutes % 60).rightJustified(2, '0') + "')";
}

QByteArray Written(const TReportRenderer& report, const QDateTime& created, int firstPage, int lastPage)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    writer.setResolution(DotsPerInch);
    writer.setTitle(TReportPdf::Title());
    writer.setCreator(ProgramName());
    writer.setDocumentXmpMetadata(XmpPacket(report.Page().Subject, created));
    report.Render(writer, firstPage, lastPage);
    return WithOwnProducer(buffer.data());
}

}  // namespace

QString TReportPdf::Title()
{
    return QStringLiteral("Vilo");
}

QByteArray TReportPdf::Document(const TReportRenderer& report, int FirstPage, int LastPage)
{
    // The writer dates the document information itself when painting begins; the
    // metadata must carry the same second, so a tick in between means writing again.
    QByteArray document;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QDateTime created = QDateTime::currentDateTime();
        document = Written(report, created, FirstPage, LastPage);
        if (document.contains(InfoDate(created)))
            break;
    }
    return document;
}

void TReportPdf::Save(const TReportRenderer& report, const QString& FileName, int FirstPage, int LastPage)
{
    const QByteArray document = Document(report, FirstPage, LastPage);
    try {
        TFileWriter::WriteWhole(FileName, document, TFileWriter::TFifo::Refuse);
    } catch (const TWriteError& error) {
        throw std::runtime_error(QStringLiteral("Cannot write the file \"%1\": %2")
                                     .arg(EscapedText(FileName), error.Reason())
                                     .toStdString());
    }
}

QString TReportPdf::FileNameFor(const QString& project)
{
    QString name;
    for (const QChar c : project) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
            c == u'|')
            name += u'-';  // separators here or on a shared folder's file system
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
                 c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            name += u' ';
        else
            name += c;
    }
    name = name.simplified();
    // A leading dot hides the file; trailing dots and spaces are dropped by some systems.
    while (name.startsWith(u'.'))
        name = name.mid(1).trimmed();
    while (name.endsWith(u'.'))
        name.chop(1);
    name = name.trimmed();
    const QString suffix = QStringLiteral(".pdf");
    if (name.endsWith(suffix, Qt::CaseInsensitive))
        name.chop(suffix.size());
    // File names take 255 bytes; whole characters only, no half of a surrogate pair.
    constexpr int MaxBytes = 255 - 4;
    while (name.toUtf8().size() > MaxBytes) {
        name.chop(name.size() >= 2 && name.back().isLowSurrogate() ? 2 : 1);
        name = name.trimmed();
    }
    if (name.isEmpty())
        return QStringLiteral("Vilo report.pdf");
    return name + suffix;
}

QString TReportPdf::ProposedPath(const QString& project)
{
    QString folder = TSettingsFile::Program().Text(QLatin1String(FolderKey));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QDir(folder).filePath(FileNameFor(project));
}

void TReportPdf::RememberFolderOf(const QString& FileName)
{
    TSettingsFile settings = TSettingsFile::Program();
    const QString folder = QFileInfo(FileName).absolutePath();
    // Written only when it changes: each write of the settings waits for the disk twice.
    if (settings.Text(QLatin1String(FolderKey)) == folder)
        return;
    settings.SetText(QLatin1String(FolderKey), folder);
}
