/*
 * Looks up report elements by name across all bands and makes print-ready copies of the page.
 * Lookups scan bands in page order and throw std::out_of_range when nothing matches.
 */
#include "report/TReportPage.h"

#include <stdexcept>

namespace {

// One template serves the const and non-const Element; the first match in band order wins, so a
// later duplicate name is never found.
template <typename Page, typename Result>
Result& FindElement(Page& page, const QString& name)
{
    for (auto& band : page.Bands)
        for (auto& element : band.Elements)
            if (element.Name == name)
                return element;
    throw std::out_of_range("no report element " + name.toStdString());
}

}  // namespace

TReportElement& TReportPage::Element(const QString& name)
{
    return FindElement<TReportPage, TReportElement>(*this, name);
}

const TReportElement& TReportPage::Element(const QString& name) const
{
    return FindElement<const TReportPage, const TReportElement>(*this, name);
}

const TReportBand& TReportPage::BandOf(const QString& name) const
{
    for (const auto& band : Bands)
        for (const auto& element : band.Elements)
            if (element.Name == name)
                return band;
    throw std::out_of_range("no report element " + name.toStdString());
}

TReportPage TReportPage::Prepared(const TDisplayTextSource& tables, const QString& DateText) const
{
    TReportPage page = *this;
    for (auto& band : page.Bands)
        for (auto& element : band.Elements) {
            // An empty source gives every data text an empty string instead of being called;
            // frames, texts, memos, pictures and drawings keep what they hold.
            if (element.Kind == TElementKind::DataText)
                element.Text = tables ? tables(element.Table, element.ColumnName) : QString();
            else if (element.Kind == TElementKind::Date)
                element.Text = DateText;
        }
    return page;
}
