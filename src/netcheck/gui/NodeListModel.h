#pragma once

#include "netcheck/BusWatch.h"

#include <QAbstractTableModel>

#include <array>
#include <string>

namespace qs {

// The live list beside the project's rows: one line per MAC ID, what the
// row says and what the bus carries side by side, and its findings in words
// and colour.
class NodeListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    // Takes the watch's nodes and the comparison; the view keeps its current
    // cell, as the lines never move.
    void show(const netcheck::BusWatch& watch, const netcheck::BusComparison& comparison, std::int64_t now);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    enum class State { Absent, Answers, Gateway, Finding };
    struct Line {
        QString cells[12];
        State state = State::Absent;
    };
    std::array<Line, netcheck::kMacIds> m_lines {};
};

} // namespace qs
