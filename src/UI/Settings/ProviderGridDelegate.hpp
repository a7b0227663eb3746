#pragma once
// The AI tab's provider column drawn as the catalog's titled sections: a title
// row over each section, then one row a connection (its name on one line, and
// a second, smaller line only for a connection that has a subtitle).

#include <QStyledItemDelegate>

namespace korvex {

class ProviderGridDelegate : public QStyledItemDelegate {
 public:
  // Item data the delegate reads beside the display role (the name).
  static constexpr int subtitleRole = Qt::UserRole + 1;
  static constexpr int sectionTitleRole = Qt::UserRole + 2;  // true on a section's title row
  // Room kept at a row's trailing end for the remove button of a saved server.
  static constexpr int removableRole = Qt::UserRole + 3;

  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace korvex
