// ExtensionMap: the extension-to-MIME map. Each extension (with its dot, lower case: ".pdf")
// maps to its Internet Config entry (MIME type, file type and creator): the system's mapping
// table (mime.types, through CInternetConfig), then the program's own entries (.eml, .dmg,
// .vcf). A later entry for an extension replaces the value of an earlier one but keeps its
// place in the table's order.
// The table is read at the first lookup, not when the map is made: reading the system's table
// was a tenth of the program's start-up. Any thread may look up; the first lookup reads the
// table once while the others wait for it, and it is read-only afterwards. A missing or
// unreadable table leaves the program's own entries. Never throws but for memory exhaustion.
#pragma once

#include "CFileTypeMaps.h"
#include "InternetConfigMap.h"

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class ExtensionMap : public CFileTypeMaps {
public:
    // The entry for `dottedLowerExtension` (".pdf"); null when absent. It lives as long as the map.
    const ICMapEntry* Find(std::string_view dottedLowerExtension) const;
    int Count() const;

    bool MIMETypeForExtension(const char* extension, CString256& mimeType) const override;
    std::vector<FileTypeMapping> Mappings() const override;
    bool MapFilename(const char* fileName, OSType& creator, OSType& type) const override;

private:
    struct Table {
        std::vector<ICMapEntry> entries;                            // in the table's order
        std::map<std::string, size_t, std::less<>> byExtension;    // index into entries
        void Put(const std::string& extension, const ICMapEntry& entry);
    };
    const Table& Read() const;

    mutable std::once_flag mRead;
    mutable Table mTable;
};
