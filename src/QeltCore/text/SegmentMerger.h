#pragma once

// Joins the recognised lines of several screen captures taken one after
// another in one capture session: where the end of one capture and the start
// of the next show the same lines, those lines are kept once.

#include <QList>
#include <QString>
#include <QStringList>

namespace qelt::SegmentMerger
{

// The lines of every non-empty segment in order, less the largest overlap (at
// most maxOverlap lines; none when it is 0 or negative) at each seam. Lines
// match when they are equal after every white-space character is removed;
// they are returned as given.
QStringList merge(const QList<QStringList>& segments, int maxOverlap);

} // namespace qelt::SegmentMerger
