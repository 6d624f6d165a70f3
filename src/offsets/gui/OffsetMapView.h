#pragma once

#include "offsets/OffsetProject.h"
#include "offsets/PlacementIndex.h"

#include <QStaticText>
#include <QWidget>

#include <cstddef>
#include <optional>
#include <unordered_map>

namespace qs {

// The picture of both EtherNet/IP arrays on the Define Offset dialog's "Map"
// page: one cell per position, painted in one pass (no widget per cell).
// Each array is drawn up to its size, or further up to the last position a
// byte holds, 500 positions at most. A placed cell has its slave's colour and
// ID; a position claimed by two or more bytes is framed (orange for input,
// where it is allowed; red for output, where OK refuses it); positions beyond
// the array size are hatched.
// Hovering names the bytes of a cell, clicking one reports its first byte.
//
// It reads the project and the index on every paint, so whoever edits them
// only has to call refresh().
class OffsetMapView : public QWidget {
    Q_OBJECT

public:
    // The positions drawn of each array, the most the settings allow.
    static constexpr int kShownPositions = 500;

    enum class CellState {
        Free, // inside the array, no byte
        Placed, // one byte
        Shared, // two or more bytes: an input overlap or an output collision
        Outside, // beyond the array size, no byte
        PlacedOutside, // beyond the array size, one byte
    };

    explicit OffsetMapView(QWidget* parent = nullptr);

    // Both must outlive the view; nullptr shows empty arrays.
    void showProject(const OffsetProject* project, const PlacementIndex* index);
    // Draws the project and the index as they are now.
    void refresh();

    CellState cellState(ByteDirection direction, int position) const;
    // How many positions of an array are drawn.
    int shownPositions(ByteDirection direction) const;
    // Where a cell is drawn, in the view's coordinates; invalid when it is not.
    QRect cellRect(ByteDirection direction, int position) const;
    // The cell under `point`, if any.
    std::optional<std::pair<ByteDirection, int>> cellAt(const QPoint& point) const;
    // What hovering the cell shows, as plain text.
    QString cellToolTip(ByteDirection direction, int position) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A cell holding a byte was clicked: the first of its bytes.
    void byteClicked(qs::ByteDirection direction, std::size_t slave, std::size_t byte);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Metrics {
        int cellWidth = 0;
        int cellHeight = 0;
        int labelWidth = 0;
        int titleHeight = 0;
        int columns = 0;
        PerDirection<int> shown; // positions drawn
        PerDirection<int> rows;
        PerDirection<int> blockHeight;
    };
    Metrics metricsFor(int width) const;
    QPoint gridOrigin(const Metrics& metrics, ByteDirection direction) const;
    std::int32_t arraySize(ByteDirection direction) const;
    const std::vector<SlaveByte>& claimants(ByteDirection direction, int position) const;
    QString title(ByteDirection direction) const;
    QString byteName(ByteDirection direction, const SlaveByte& ref) const;
    const QStaticText& idText(int id);

    const OffsetProject* m_project = nullptr;
    const PlacementIndex* m_index = nullptr;
    std::unordered_map<int, QStaticText> m_idTexts; // laid out once per ID
};

} // namespace qs
