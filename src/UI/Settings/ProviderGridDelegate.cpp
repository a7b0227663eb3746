/*
 * Measures and paints the rows of the provider list, taking all row content from the model index
 * and keeping no state between calls. Both sizeHint and paint first test sectionTitleRole: a title
 * row is bold caption text alone, while other rows get a frame, a round mark, a name and, when the
 * model supplies one, a subtitle. The two functions work out the same layout separately, so a
 * change to a font, inset or gap in one has to be repeated in the other or text will be cut off.
 */
#include "UI/Settings/ProviderGridDelegate.hpp"

#include <QApplication>
#include <QPainter>

#include "UI/Style/ViewStyle.hpp"

namespace korvex {

namespace {
constexpr int rowInset = 6;
constexpr int markWidth = 20;
// Taken off the name line only; the subtitle below still runs to the row's full inner width.
constexpr int removeRoom = 26;
constexpr double unavailableOpacity = 0.55;
}  // namespace

QSize ProviderGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int width = option.rect.width();
  if (index.data(sectionTitleRole).toBool()) {
    QFont bold = ViewStyle::captionFont();
    bold.setBold(true);
    // The 10 extra pixels match paint, which starts the title 6 below the row's top and so leaves
    // 4 under it.
    return {width, QFontMetrics(bold).height() + 10};
  }
  const int name = QFontMetrics(option.font).height();
  const bool subtitle = !index.data(subtitleRole).toString().isEmpty();
  const int caption = subtitle ? QFontMetrics(ViewStyle::captionFont()).height() + 1 : 0;
  // With a name height of 16 and a caption height of 13 this gives 16 + 14 + 12 + 2 = 44, and 30
  // without a subtitle.
  return {width, name + caption + 2 * rowInset + 2};
}

void ProviderGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const QPalette& palette = option.palette;
  const QColor secondary = ViewStyle::secondaryText(palette);
  // Font, pen, brush, opacity and render hint all change below, so each way out must restore the
  // painter or the next row inherits them.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (index.data(sectionTitleRole).toBool()) {
    QFont bold = ViewStyle::captionFont();
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(secondary);
    const QRect text = option.rect.adjusted(2, 6, -2, 0);
    painter->drawText(
        text, Qt::AlignLeft | Qt::AlignTop,
        QFontMetrics(bold).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
    painter->restore();
    return;
  }
  const bool enabled = option.state & QStyle::State_Enabled;
  // A disabled row is drawn as unselected even when the view marks it selected.
  const bool selected = enabled && (option.state & QStyle::State_Selected);
  if (!enabled) painter->setOpacity(unavailableOpacity);
  const QColor accent = palette.color(QPalette::Highlight);
  // A pen of width 1 is centred on its path, so an inset of 1.5 puts the stroke between 1 and 2
  // pixels from the edge.
  const QRectF frame = QRectF(option.rect).adjusted(1.5, 1.5, -1.5, -1.5);
  if (selected) {
    QColor tint = accent;
    tint.setAlphaF(0.16f);
    painter->setBrush(tint);
    painter->setPen(QPen(accent, 1));
  } else {
    QColor faint = secondary;
    faint.setAlphaF(0.3f);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(faint, 1));
  }
  painter->drawRoundedRect(frame, 5, 5);
  if (option.state & QStyle::State_HasFocus) {
    QColor ring = accent;
    ring.setAlphaF(0.6f);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(ring, 1, Qt::DotLine));
    painter->drawRoundedRect(frame.adjusted(2, 2, -2, -2), 4, 4);
  }

  const QRect inner = option.rect.adjusted(rowInset + 2, rowInset, -rowInset - 2, -rowInset);
  const QFontMetrics nameMetrics(option.font);
  const QRect mark(inner.left(), inner.top(), markWidth, nameMetrics.height());
  painter->setFont(option.font);
  painter->setPen(selected ? accent : secondary);
  painter->drawText(mark, Qt::AlignLeft | Qt::AlignVCenter,
                    ViewStyle::symbolGlyph(selected ? "checkmark.circle.fill" : "circle"));
  const int textLeft = inner.left() + markWidth;
  const int trailing = index.data(removableRole).toBool() ? removeRoom : 0;
  const QRect name(textLeft, inner.top(), inner.right() - textLeft - trailing, nameMetrics.height());
  painter->setPen(enabled ? palette.color(QPalette::Text) : secondary);
  painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                    nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, name.width()));
  if (const QString subtitle = index.data(subtitleRole).toString(); !subtitle.isEmpty()) {
    const QFont small = ViewStyle::captionFont();
    const QFontMetrics smallMetrics(small);
    // QRect::bottom() is top + height - 1, so adding 2 leaves a one pixel gap, the same one
    // sizeHint adds to the caption height.
    const QRect line(textLeft, name.bottom() + 2, inner.right() - textLeft, smallMetrics.height());
    painter->setFont(small);
    painter->setPen(secondary);
    painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                      smallMetrics.elidedText(subtitle, Qt::ElideMiddle, line.width()));
  }
  painter->restore();
}

}  // namespace korvex
