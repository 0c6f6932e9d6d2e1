#ifndef STEADYLIST_H
#define STEADYLIST_H

#include <QVector>

// Makes held the count items that itemOf(i) gives. A steady stream of captures brings the same
// items again and again: they are compared in place, and the list is rebuilt only when they
// differ. True when they changed.
template <typename Item, typename ItemOf>
bool replaceWhenChanged(QVector<Item>& held, int count, ItemOf itemOf) {
    bool same = held.size() == count;
    for (int i = 0; same && i < count; ++i)
        same = held[i] == itemOf(i);
    if (same)
        return false;
    held.clear();
    for (int i = 0; i < count; ++i)
        held.append(itemOf(i));
    return true;
}

#endif // STEADYLIST_H
