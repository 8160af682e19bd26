// The templates of a new news item and the step that creates one.
#pragma once

#include <string>
#include <string_view>

class Clock;
class TlxDBSource;

// The template with its markers replaced one after the other, each over the result of the one
// before: "%_date%" and "%_time%" by the current news record's Date and Time, "%_longdate%" by
// today as 2000/january/05, "%_poster%" by the setting Yourname and "%_@%" by the beats of now.
// A marker inside a replacement is therefore expanded only by the steps after its own.
std::string ExpandTemplate(std::string_view templ, const TlxDBSource& newsSource, const TlxDBSource& configSource,
                           const Clock& clock);

// Appends a news record, which becomes current, and fills its Date, Time, Title, Subline and Name
// from the settings of the current configuration record; Text stays empty. Each value reads the
// clock on its own. Returns the new record's number (-1 when the source has no holder).
int CreateNewsItem(TlxDBSource& newsSource, const TlxDBSource& configSource, const Clock& clock);
