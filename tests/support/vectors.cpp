/*
 * Loads the tab-separated known-answer tables from the directory that QUENVALE_TEST_DATA_DIR
 * names. It also converts fields between hex, text and byte vectors. Problems are reported as
 * non-fatal GoogleTest failures with an empty result, so the calling test goes on.
 */
#include "vectors.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quenvale::testing {

std::vector<Row> readTable(const std::string& name) {
    std::ifstream file(std::string(QUENVALE_TEST_DATA_DIR) + "/" + name);
    EXPECT_TRUE(file) << "cannot open test data " << name;
    std::vector<Row> rows;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        Row row;
        std::string field;
        std::istringstream fields(line);
        // An empty field between two tabs is kept, so columns keep their positions; a trailing tab
        // adds no field.
        while (std::getline(fields, field, '\t')) {
            row.push_back(field);
        }
        rows.push_back(row);
    }
    EXPECT_FALSE(rows.empty()) << "no cases in " << name;
    return rows;
}

Bytes fromHex(std::string_view hex) {
    Bytes bytes;
    if (hex == "-") {
        return bytes;
    }
    // Only whole pairs of digits are read: "abc" gives the single byte 0xab.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

Bytes bytesOf(std::string_view text) {
    Bytes bytes;
    for (char c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    return bytes;
}

std::string textOf(const Bytes& bytes) { return textOf<Bytes>(bytes); }

std::string frozenPassword(const std::string& note) {
    for (const auto& row : readTable("password_vectors.tsv")) {
        // Column 4 holds the note and column 3 the password; the first matching row wins.
        if (row.size() > 4 && row[4] == note) return row[3];
    }
    ADD_FAILURE() << "no frozen row " << note;
    return {};
}

}  // namespace quenvale::testing
