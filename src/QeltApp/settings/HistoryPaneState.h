#pragma once

// What the history pane shows and changes, without its widgets: the two
// switches and the two screenshot limits (written the moment they change, a
// limit that would delete kept screenshots once the user agreed to it),
// the number of rows with the newest of them for the list, the screenshots'
// count and size, and the clearing, deleting and export behind its buttons.
// Rows are read a page at a time: the list needs the newest 200, the count
// comes from the database, and only the export reads them all. A history that
// cannot be read is not shown as empty: it leaves a warning instead.

#include "QeltApp/settings/SettingsContext.h"
#include "QeltCore/UserDefaults.h"
#include "QeltCore/text/ImageRetention.h"
#include "QeltStore/HistoryEntry.h"

#include <QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

namespace qelt
{

class HistoryPaneState
{
public:
    static constexpr qint64 listLimit = 200;
    static constexpr qint64 exportPageSize = 500;

    // Reads the four settings and nothing else: the rows come with reload().
    explicit HistoryPaneState(SettingsContext context, UserDefaults& defaults = UserDefaults::standard());

    // The count, the newest rows and the screenshots' usage, read now.
    void reload();

    bool recording() const
    {
        return m_recording;
    }
    bool keepImages() const
    {
        return m_keepImages;
    }
    std::optional<double> imageMaxAge() const
    {
        return m_imageMaxAge;
    }
    std::optional<std::int64_t> imageMaxBytes() const
    {
        return m_imageMaxBytes;
    }
    qint64 rowCount() const
    {
        return m_rowCount;
    }
    // The newest rows, at most listLimit of them.
    const std::vector<HistoryEntry>& listed() const
    {
        return m_listed;
    }
    qint64 imageCount() const
    {
        return m_imageCount;
    }
    qint64 imageBytes() const
    {
        return m_imageBytes;
    }
    // Why the rows could not be read; none when they were.
    const std::optional<QString>& loadError() const
    {
        return m_loadError;
    }
    const SettingsContext& context() const
    {
        return m_context;
    }

    // "共 %1 条", or with more rows than the list shows, how many it shows.
    QString countLabel() const;
    // Export and clear need rows.
    bool hasRows() const
    {
        return m_rowCount > 0;
    }
    // The usage row shows while at least one screenshot is kept.
    bool showsImageUsage() const
    {
        return m_imageCount > 0;
    }
    QString imageUsage() const;
    // The empty-list text for the recording switch's state.
    QString emptyText() const;
    QString clearButtonTitle() const;
    QString deleteImagesButtonTitle() const;
    // The questions put before clearing the history and before deleting the
    // kept screenshots: what goes, and the button that lets it go.
    struct Question {
        QString title;
        QString message;
        QString button;
    };
    Question clearQuestion() const;
    Question deleteImagesQuestion() const;

    // The position of the stored limit among the choices; none when the
    // stored limit is none of them.
    std::optional<std::size_t> ageChoice() const;
    std::optional<std::size_t> byteChoice() const;

    // What a new limit would delete of the screenshots kept now, put to the
    // user before the limit is stored: the title names the limit, the
    // message and the button how many screenshots go.
    struct PruningQuestion {
        qint64 count = 0;
        QString title;
        QString message;
        QString button;
    };
    // True when the user lets them go; the safe answer is false.
    using ConfirmPruning = std::function<bool(const PruningQuestion&)>;

    // Each acts only on a change of its value.
    void setRecording(bool on);
    void setKeepImages(bool on);
    // A new limit that would delete none of the screenshots kept now is
    // stored at once; one that would delete some is stored only once
    // `confirm` agreed to the number. Stored, the coordinator prunes by it
    // and the pane reloads; refused, nothing is stored or deleted and the
    // previous limit stays. True when the new limit was stored.
    bool chooseAge(std::size_t choice, const ConfirmPruning& confirm);
    bool chooseBytes(std::size_t choice, const ConfirmPruning& confirm);

    // The confirmed dialogs: the coordinator clears or deletes, then the pane reloads.
    void clearHistory();
    void deleteImages();

    // Every row, newest first, into the file; the error is for the user.
    [[nodiscard]] std::expected<void, QString> exportTo(const QString& path) const;

    // The summary line of an opened row: the service, the model time, the
    // application and the write-back path, with ideographic spaces between.
    static QString meta(const HistoryEntry& entry);
    // A row's text on one line: a line break becomes a blank, or nothing
    // where East Asian text runs on across it.
    static QString preview(const QString& text);

private:
    // Stores `next` once whatever it would delete was agreed to, then prunes
    // and reloads.
    bool changeLimits(const ImageRetention::Limits& next, const QString& title, const ConfirmPruning& confirm);

    SettingsContext m_context;
    UserDefaults& m_defaults;
    bool m_recording;
    bool m_keepImages;
    std::optional<double> m_imageMaxAge;
    std::optional<std::int64_t> m_imageMaxBytes;
    qint64 m_rowCount = 0;
    std::vector<HistoryEntry> m_listed;
    qint64 m_imageCount = 0;
    qint64 m_imageBytes = 0;
    std::optional<QString> m_loadError;
};

} // namespace qelt
