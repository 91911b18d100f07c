#pragma once
// Reading a run's numeric CSV products back and checking the water balance
// of "adjusted flow.csv"-shaped rows against the raw segment volumes.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::fixtures {

// Rows of a CSV of numbers after its header line.
inline std::vector<std::vector<double>> csv_numbers(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::vector<std::vector<double>> rows;
    while (std::getline(in, line)) {
        std::vector<double> row;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');) row.push_back(std::stod(field));
        rows.push_back(row);
    }
    return rows;
}

struct Imbalance {
    double worst = 0.0;           // largest |net inflow - dV/dt|
    double largest_change = 0.0;  // largest |dV/dt| of those segments
};

// Over every segment that a flow reaches and every interval.
inline Imbalance imbalance_of(const std::vector<std::vector<double>>& flows,
                              const std::vector<std::vector<double>>& volumes, double dt)
{
    std::map<long long, const std::vector<double>*> volume_of;
    for (const auto& row : volumes) volume_of[static_cast<long long>(row[0])] = &row;
    std::map<long long, std::vector<double>> net;
    const std::size_t steps = flows.front().size() - 2;
    for (const auto& row : flows) {
        const long long from = static_cast<long long>(row[0]), to = static_cast<long long>(row[1]);
        for (long long id : {from, to})
            if (id != 0) net.emplace(id, std::vector<double>(steps, 0.0));
        for (std::size_t t = 0; t < steps; ++t) {
            if (from != 0) net[from][t] -= row[2 + t];
            if (to != 0) net[to][t] += row[2 + t];
        }
    }
    Imbalance out;
    for (const auto& [segment, inflow] : net) {
        const auto& v = *volume_of.at(segment);
        for (std::size_t t = 0; t + 1 < steps; ++t) {
            const double change = (v[2 + t] - v[1 + t]) / dt;
            out.worst = std::max(out.worst, std::fabs(inflow[t] - change));
            out.largest_change = std::max(out.largest_change, std::fabs(change));
        }
    }
    return out;
}

}  // namespace vantrel::fixtures
