#pragma once
// What a database is reached by. The table store keeps a database as the container file of a
// data folder with its lock file beside it, so a location is that folder. The location is the
// one thing a caller hands to TableStore::open; an engine that reached its database through a
// server would carry the server's address here instead, and no caller would change.

#include <QString>

#include <utility>

namespace tarven {

class StoreLocation {
public:
    StoreLocation() = default;
    // The database of the data folder `folder` (its container Tarven.DBC).
    static StoreLocation dataFolder(QString folder) {
        StoreLocation l;
        l.folder_ = std::move(folder);
        return l;
    }

    const QString& folder() const { return folder_; }
    bool operator==(const StoreLocation&) const = default;

private:
    QString folder_;
};

}  // namespace tarven
