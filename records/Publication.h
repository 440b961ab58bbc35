/*
 * Keeps a publication's title, URL and year in memory beside the object for its database row; the
 * setters change only the memory copy, and submit() writes all three values.
 */
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

#include <QString>

namespace Vermalia {

// The paper an experiment was taken from.
class Publication : public DBElement
{
public:
    // Empty title and URL, the current year.
    Publication();
    Publication(int id, DB* db);
    // Copies the values as they now stand in other, including changes not yet submitted.
    Publication(const Publication& other, bool keepId);
    Publication& operator=(const Publication&) = delete;

    int id() const override { return storage.id; }
    int submit(DB* db) override;
    bool erase() override { return storage.erase(); }

    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    const QString& url() const { return url_; }
    void setUrl(const QString& url) { url_ = url; }
    int year() const { return year_; }
    void setYear(int year) { year_ = year; }

private:
    QString title_;
    QString url_;
    int year_ = 0;
    DBElementData storage;
};

} // namespace Vermalia
