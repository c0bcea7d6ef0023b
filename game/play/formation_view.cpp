/*
 * Draws one mark per member of a group, filling the set number of columns row by row. The setters
 * repaint only on a real change; Draw takes its row count from Rows and its sprite from
 * MarkSprite.
 */
#include "game/play/formation_view.h"

#include <algorithm>

#include "game/play/control_drawing.h"
#include "game/resources/gui_resources.h"

FormationView::FormationView(const SYS_RECT& area, uint16_t baseSprite) : base(baseSprite)
{
    Init(area, 0, 2, -1);
    flags |= SYS_CTRL_NO_INPUT;
}

void FormationView::SetCount(uint16_t value)
{
    if (value == count) return;
    count = value;
    Invalidate();
}

void FormationView::SetColumns(uint16_t value)
{
    if (value == columns) return;
    columns = value;
    Invalidate();
}

uint16_t FormationView::Rows() const
{
    // Rounds up: 7 members in 3 columns give (7 + 2) / 3 = 3 rows.
    return columns == 0 ? 0 : static_cast<uint16_t>((count + columns - 1) / columns);
}

uint16_t FormationView::MarkSprite() const
{
    const int n = std::max<int>(Rows(), columns);
    const int step = n < 3 ? 0 : std::min(n - 2, 5);
    return static_cast<uint16_t>(base + step);
}

void FormationView::Draw(SYS_SURFACE& surface)
{
    ControlDrawing::PaintUnder(*this, surface);
    if (count == 0 || columns == 0 || base == 0) return;
    SYS_SURFACE local = SubSurface(surface);
    const int rows = Rows(), w = rect.Width(), h = rect.Height();
    const auto* mark = Gui::Sprite(MarkSprite());
    for (int i = 0; i < count; ++i) {
        const int column = i % columns, row = i / columns;
        // Margin plus even steps: a width of 120 with 3 columns puts marks at 24, 64 and 104.
        ControlDrawing::Image(local, mark, w / (columns + 2) + w * column / columns, h / (rows + 2) + h * row / rows);
    }
}
