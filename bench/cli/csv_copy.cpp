// The baseline of vilo-calc's figure: the same rows through the same reader and writer,
// every input field copied and the eleven result columns left empty; no lookup, no
// calculation.
#include <cstdio>
#include <string_view>
#include <vector>

#include "cli/TCsvReader.h"
#include "cli/TRowWriter.h"

int main()
{
    TCsvReader reader(stdin);
    TOutput output(stdout);
    TCsvWriter writer(output);
    if (!reader.Next())
        return 1;
    std::vector<TColumn> columns;
    for (std::string_view name : reader.Fields())
        columns.push_back({std::string(name), TColumnKind::Text});
    const std::size_t inputs = columns.size();
    for (int i = 0; i < 12; ++i)
        columns.push_back({"result" + std::to_string(i), TColumnKind::Number});
    writer.Begin(columns);
    std::vector<std::string_view> values;
    while (reader.Next()) {
        values.assign(reader.Fields().begin(), reader.Fields().end());
        values.resize(inputs);
        values.resize(columns.size());
        writer.Row(values);
    }
    output.Commit();
    return 0;
}
