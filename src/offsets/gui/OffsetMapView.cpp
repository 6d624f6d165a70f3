/*
 * Draws the input and the output array as two grids, one above the other, and tells which position
 * lies under a point. Painting, hit testing and the size hints take their geometry from
 * metricsFor, so the picture and the mouse agree. What a position holds comes from claimants,
 * which asks the placement index; IDs and names come from the project. Both are borrowed pointers
 * set by showProject, and a null one reads as empty. The one thing cached between paints is the
 * laid-out ID text, which a font change drops.
 */
#include "offsets/gui/OffsetMapView.h"

#include "common/gui/Text.h"
#include "offsets/OffsetMap.h"
#include "offsets/SlaveColour.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

namespace qs {
namespace {

constexpr int kMargin = 6;
constexpr int kBlockGap = 12;
// Row lengths that divide 500, so that a full array ends on a full row.
constexpr int kColumnChoices[] = { 100, 50, 25, 20, 10 };
// Caps the cells on a wide view: once a row has 100 of them, the rest of the width stays blank at
// the right.
constexpr int kMaxCellWidth = 30;

const QColor kFreeColour(255, 255, 255);
const QColor kOutsideColour(228, 228, 228);
const QColor kHatchColour(170, 170, 170);
const QColor kGridColour(190, 190, 190);
const QColor kOverlapColour(230, 130, 0); // legal, but the user should see it
const QColor kCollisionColour(220, 0, 0); // OK refuses it

// The cast would turn a negative ID into a huge number, so paintEvent comes here only with an ID
// of 0 or more.
QColor slaveCellColour(int id)
{
    const RgbColour colour = slaveColour(static_cast<unsigned>(id));
    return QColor(colour.red, colour.green, colour.blue);
}

QString gridTitle(ByteDirection direction)
{
    return QLatin1String(byteGridTitle(direction));
}

QString arrayName(ByteDirection direction)
{
    return QLatin1String(directionName(direction));
}

} // namespace

// The height depends on how many cells fit in a row, so the size policy must say so, or a layout
// would not ask heightForWidth. Hovering needs no mouse tracking, because tool tips arrive as
// events of their own.
OffsetMapView::OffsetMapView(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMouseTracking(false);
}

// Stores the pointers without copying, so later edits show after a plain refresh().
void OffsetMapView::showProject(const OffsetProject* project, const PlacementIndex* index)
{
    m_project = project;
    m_index = index;
    refresh();
}

void OffsetMapView::refresh()
{
    // The height follows the positions drawn, which an edit may change.
    updateGeometry();
    update();
}

// Searches downwards from position 499 to the array size, so the first claimed position met is the
// last one held. With a size of 100 and a byte at 130 the result is 131. A size of 600 is cut to
// 500 and a negative one to 0.
int OffsetMapView::shownPositions(ByteDirection direction) const
{
    int shown = std::clamp(arraySize(direction), 0, kShownPositions);
    for (int position = kShownPositions - 1; position >= shown; --position) {
        if (!claimants(direction, position).empty())
            return position + 1;
    }
    return shown;
}

// Lays out both grids for a given width. With cells of at least 20 pixels and 1100 available, 100
// columns would leave 11 pixels each, but 50 leave 22, so rows of 50 are chosen. A width of 0
// makes the available width negative and so yields the narrowest cells, which the size hints rely
// on.
OffsetMapView::Metrics OffsetMapView::metricsFor(int width) const
{
    const QFontMetrics font = fontMetrics();
    Metrics m;
    // Room for a two-digit ID, the DeviceNet addresses 0 to 63.
    const int minCellWidth = font.horizontalAdvance(QStringLiteral("00")) + 6;
    m.cellHeight = font.height() + 4;
    m.labelWidth = font.horizontalAdvance(QStringLiteral("000")) + 8;
    m.titleHeight = font.height() + 6;
    // The longest row that leaves each cell wide enough; the cells then
    // share the width.
    const int available = width - 2 * kMargin - m.labelWidth;
    // Stands when no choice fits: the shortest row is kept and the grid runs past the right edge
    // instead of squeezing the IDs.
    m.columns = kColumnChoices[std::size(kColumnChoices) - 1];
    for (const int columns : kColumnChoices) {
        if (available / columns >= minCellWidth) {
            m.columns = columns;
            break;
        }
    }
    m.cellWidth = std::clamp(available / m.columns, minCellWidth, kMaxCellWidth);
    for (const ByteDirection direction : kByteDirections) {
        m.shown[direction] = shownPositions(direction);
        // Rounds up, so that a part row counts: 131 positions in rows of 50 give (131 + 49) / 50 =
        // 3 rows. An empty array gives 0 rows, and its block is just the title.
        m.rows[direction] = (m.shown[direction] + m.columns - 1) / m.columns;
        m.blockHeight[direction] = m.titleHeight + m.rows[direction] * m.cellHeight;
    }
    return m;
}

// Gives the corner of the first cell, to the right of the row labels and below the title. The
// output grid hangs below the input block, so it moves whenever the input grid gains or loses a
// row.
QPoint OffsetMapView::gridOrigin(const Metrics& metrics, ByteDirection direction) const
{
    const int top
        = kMargin + (direction == ByteDirection::Input ? 0 : metrics.blockHeight[ByteDirection::Input] + kBlockGap);
    return { kMargin + metrics.labelWidth, top + metrics.titleHeight };
}

// Adds up the same margins, blocks and gap that gridOrigin steps over; the two must change
// together, or the last rows would be cut off.
int OffsetMapView::heightForWidth(int width) const
{
    const Metrics m = metricsFor(width);
    return 2 * kMargin + m.blockHeight[ByteDirection::Input] + kBlockGap + m.blockHeight[ByteDirection::Output];
}

// Asks for 20 of the narrowest cells in a row. Passing that width back through heightForWidth
// selects the 20-column layout, so the height fits it.
QSize OffsetMapView::sizeHint() const
{
    const Metrics m = metricsFor(0);
    const int width = 2 * kMargin + m.labelWidth + 20 * m.cellWidth;
    return { width, heightForWidth(width) };
}

// Rests on the shortest row of 10 cells, with which 500 positions take 50 rows.
QSize OffsetMapView::minimumSizeHint() const
{
    const Metrics m = metricsFor(0);
    const int width = 2 * kMargin + m.labelWidth + 10 * m.cellWidth;
    return { width, heightForWidth(width) };
}

// Returned as stored, not limited to the range drawn. The texts raise a negative size to 0, and
// comparing a position with it already puts that position outside.
std::int32_t OffsetMapView::arraySize(ByteDirection direction) const
{
    if (m_project == nullptr)
        return 0;
    return m_project->sizes[direction];
}

// Returns a reference to avoid a copy for each cell painted; the static empty list gives the case
// without an index something that outlives the call.
const std::vector<SlaveByte>& OffsetMapView::claimants(ByteDirection direction, int position) const
{
    static const std::vector<SlaveByte> none;
    return m_index == nullptr ? none : m_index->claimants(direction, position);
}

// Sharing is tested first and hides whether the cell is inside. With a size of 100, position 130
// is Outside with no byte, PlacedOutside with one and Shared with two.
OffsetMapView::CellState OffsetMapView::cellState(ByteDirection direction, int position) const
{
    const std::size_t count = claimants(direction, position).size();
    if (count > 1)
        return CellState::Shared;
    const bool inside = position < arraySize(direction);
    if (count == 1)
        return inside ? CellState::Placed : CellState::PlacedOutside;
    return inside ? CellState::Free : CellState::Outside;
}

// Positions run along a row and then down: in rows of 50, position 57 lies in column 7 of row 1.
// This must match the cell computed in paintEvent.
QRect OffsetMapView::cellRect(ByteDirection direction, int position) const
{
    const Metrics m = metricsFor(width());
    if (position < 0 || position >= m.shown[direction])
        return {};
    const QPoint origin = gridOrigin(m, direction);
    return { origin.x() + position % m.columns * m.cellWidth, origin.y() + position / m.columns * m.cellHeight,
        m.cellWidth, m.cellHeight };
}

// The reverse of cellRect. A point in the output grid also lies below the input origin, but its
// row there gives a position past the last one shown, so the loop goes on to the output array.
std::optional<std::pair<ByteDirection, int>> OffsetMapView::cellAt(const QPoint& point) const
{
    const Metrics m = metricsFor(width());
    for (const ByteDirection direction : kByteDirections) {
        const QPoint relative = point - gridOrigin(m, direction);
        // Must come before the divisions: they round towards zero, so a point 5 pixels left of the
        // grid would count as column 0.
        if (relative.x() < 0 || relative.y() < 0)
            continue;
        const int column = relative.x() / m.cellWidth;
        const int row = relative.y() / m.cellHeight;
        const int position = row * m.columns + column;
        // Without the column test, a point in the blank space right of a row would be taken for a
        // cell of the next row.
        if (column < m.columns && position < m.shown[direction])
            return std::make_pair(direction, position);
    }
    return std::nullopt;
}

// The index may name a slave the map does not hold, which gives an empty text. A missing mnemonic
// merely leaves its quotes empty.
QString OffsetMapView::byteName(ByteDirection direction, const SlaveByte& ref) const
{
    if (m_project == nullptr || ref.slave >= m_project->map.size())
        return {};
    const SlaveOffsets& record = m_project->map[ref.slave];
    const SparseTexts& mnemonics = mnemonicTexts(record, direction);
    const QString slaveMnemonic
        = ref.slave < m_project->rows.size() ? ui::qText(m_project->rows[ref.slave].Mnemonic) : QString();
    const QString byteMnemonic = ref.byte < mnemonics.size() ? ui::qText(mnemonics[ref.byte]) : QString();
    return QStringLiteral("ID %1 \"%2\", byte %3 \"%4\"")
        .arg(record.ID)
        .arg(slaveMnemonic)
        .arg(ref.byte)
        .arg(byteMnemonic);
}

// The notes add up: an output position beyond the array with two bytes gets the beyond note, the
// refusal and then one line per byte. The word "free" appears only inside the array.
QString OffsetMapView::cellToolTip(ByteDirection direction, int position) const
{
    QString text = QStringLiteral("%1, position %2").arg(gridTitle(direction)).arg(position);
    if (position >= arraySize(direction)) {
        text += QStringLiteral(": beyond the %1 array of %2 positions")
                    .arg(arrayName(direction))
                    .arg(std::max(arraySize(direction), 0));
    }
    const std::vector<SlaveByte>& bytes = claimants(direction, position);
    if (bytes.empty())
        return text + (position < arraySize(direction) ? QStringLiteral(": free") : QString());
    if (bytes.size() > 1) {
        text += maySharePosition(direction)
            ? QStringLiteral("\nShared by %1 input bytes (allowed)").arg(bytes.size())
            : QStringLiteral("\nClaimed by %1 output bytes: OK refuses this").arg(bytes.size());
    }
    for (const SlaveByte& ref : bytes)
        text += QLatin1Char('\n') + byteName(direction, ref);
    return text;
}

// Counts positions, not bytes: three bytes at one position add 1 to used and 1 to shared.
// Positions past the array size count too, so a size of 10 with bytes at 0 and 20 reads as 2 used.
QString OffsetMapView::title(ByteDirection direction) const
{
    const std::int32_t size = arraySize(direction);
    int used = 0;
    int shared = 0;
    for (int position = 0; position < kShownPositions; ++position) {
        const std::size_t count = claimants(direction, position).size();
        used += count > 0 ? 1 : 0;
        shared += count > 1 ? 1 : 0;
    }
    QString text = QStringLiteral("%1: %2 array of %3 positions, %4 used")
                       .arg(gridTitle(direction), arrayName(direction))
                       .arg(std::max(size, 0))
                       .arg(used);
    if (shared > 0) {
        text += maySharePosition(direction) ? QStringLiteral(", %1 shared (allowed)").arg(shared)
                                            : QStringLiteral(", %1 claimed twice (OK refuses)").arg(shared);
    }
    if (size > kShownPositions)
        text += QStringLiteral(", positions from %1 not shown").arg(kShownPositions);
    // The loop above stops at position 499, so the index is asked about anything placed further
    // on.
    if (m_index != nullptr) {
        if (const std::size_t hidden = m_index->countFrom(direction, kShownPositions))
            text += QStringLiteral(", %1 placed from %2 on (not shown)").arg(hidden).arg(kShownPositions);
    }
    return text;
}

// Lays out the text of an ID when it is first painted. The reference stays valid while other IDs
// are added, since an unordered_map does not move its elements, but not past the clear() in
// changeEvent.
const QStaticText& OffsetMapView::idText(int id)
{
    auto found = m_idTexts.find(id);
    if (found == m_idTexts.end()) {
        QStaticText text(QString::number(id));
        text.setTextFormat(Qt::PlainText);
        text.prepare(QTransform(), font());
        found = m_idTexts.emplace(id, std::move(text)).first;
    }
    return found->second;
}

void OffsetMapView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect exposed = event->rect();
    painter.fillRect(exposed, palette().color(QPalette::Window));
    const Metrics m = metricsFor(width());
    const QBrush hatch(kHatchColour, Qt::BDiagPattern);

    for (const ByteDirection direction : kByteDirections) {
        const QPoint origin = gridOrigin(m, direction);
        const QRect block(0, origin.y() - m.titleHeight, width(), m.blockHeight[direction]);
        // Skipping a block here also saves the scan of 500 positions that title() makes.
        if (!block.intersects(exposed))
            continue;
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(kMargin, block.top(), width() - 2 * kMargin, m.titleHeight),
            Qt::AlignLeft | Qt::AlignVCenter, title(direction));
        for (int row = 0; row < m.rows[direction]; ++row) {
            painter.drawText(QRect(kMargin, origin.y() + row * m.cellHeight, m.labelWidth - 4, m.cellHeight),
                Qt::AlignRight | Qt::AlignVCenter, QString::number(row * m.columns));
        }

        const std::int32_t size = arraySize(direction);
        for (int position = 0; position < m.shown[direction]; ++position) {
            const QRect cell(origin.x() + position % m.columns * m.cellWidth,
                origin.y() + position / m.columns * m.cellHeight, m.cellWidth, m.cellHeight);
            if (!cell.intersects(exposed))
                continue;
            const std::vector<SlaveByte>& bytes = claimants(direction, position);
            const bool inside = position < size;
            // The first claimant lends a shared cell its colour and number. -1 means no slave to
            // show: the position is free, or the index names a slave outside the map.
            const int id = bytes.empty() || m_project == nullptr || bytes.front().slave >= m_project->map.size()
                ? -1
                : m_project->map[bytes.front().slave].ID;
            painter.fillRect(cell, id >= 0 ? slaveCellColour(id) : inside ? kFreeColour : kOutsideColour);
            // Painted over the fill, so a byte placed beyond the array keeps its slave's colour
            // under the hatching.
            if (!inside)
                painter.fillRect(cell, hatch);
            painter.setPen(kGridColour);
            // A one-pixel outline reaches one pixel past the rectangle's right and bottom, hence
            // the -1 to stay inside the cell.
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
            if (bytes.size() > 1) {
                painter.setPen(QPen(maySharePosition(direction) ? kOverlapColour : kCollisionColour, 2));
                // The pen is 2 wide and centred on its path, so an inset of 1.5 keeps the frame
                // within the cell, where neighbours painted later do not cover it.
                painter.drawRect(QRectF(cell).adjusted(1.5, 1.5, -1.5, -1.5));
            }
            if (id >= 0) {
                const QStaticText& text = idText(id);
                const QSizeF textSize = text.size();
                painter.setPen(Qt::black);
                painter.drawStaticText(QPointF(cell.x() + (cell.width() - textSize.width()) / 2,
                                           cell.y() + (cell.height() - textSize.height()) / 2),
                    text);
            }
        }
    }
}

bool OffsetMapView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto cell = cellAt(help->pos())) {
            // The conversion escapes markup, so a mnemonic with "<" in it shows as typed. The
            // cell's rectangle makes the tip vanish once the mouse leaves that cell.
            QToolTip::showText(help->globalPos(),
                Qt::convertFromPlainText(cellToolTip(cell->first, cell->second), Qt::WhiteSpaceNormal), this,
                cellRect(cell->first, cell->second));
        } else {
            // Between cells an old tip must go, and ignoring the event lets the parent offer a tip
            // of its own.
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

// A press on a free cell or beside the grids does nothing. On a shared cell just the first
// claimant is reported, the one whose ID the cell shows.
void OffsetMapView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const auto cell = cellAt(event->position().toPoint());
    if (!cell)
        return;
    const std::vector<SlaveByte>& bytes = claimants(cell->first, cell->second);
    if (!bytes.empty())
        Q_EMIT byteClicked(cell->first, bytes.front().slave, bytes.front().byte);
}

void OffsetMapView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        // The cached texts were laid out in the old font and would be drawn in it at the wrong
        // size.
        m_idTexts.clear();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

} // namespace qs
