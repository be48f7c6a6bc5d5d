// Small helpers for the looks the windows share.
#pragma once

class QAbstractButton;
class QLabel;
class QWidget;
class QColor;

namespace ketrun {

// Makes `button` at least `characters` average characters wide (plus its
// margins), as wide as a button sized in characters.
void set_width_in_characters(QAbstractButton* button, int characters);

// Sets the text colour of `widget`.
void set_text_colour(QWidget* widget, const QColor& colour);
// Grays a checklist line, its item chosen. A line is never made black again.
void gray(QWidget* line);
// Sets the background of `widget` (and of the children that inherit its palette).
void set_background(QWidget* widget, const QColor& colour);

// The width `label`'s text takes with each of its lines on one line, margins included.
int one_line_width(const QLabel& label);

// Sets the point size of `widget`'s font, keeping the family.
void set_point_size(QWidget* widget, int points, bool bold = false, bool italic = false);

}  // namespace ketrun
