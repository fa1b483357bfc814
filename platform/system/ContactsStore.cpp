/*
 * Keeps an address book folder of .vcf files in memory as records and writes back only the files
 * whose records changed. Each file becomes a StoredFile listing its cards in order: a card that
 * parsed points to a record owned by mRecords, and one that did not parse keeps its raw bytes.
 * People are indexed by case-folded first and last name, and groups are both KIND:group cards and
 * groups cached from CATEGORIES names. Edits go through the setters, which set mChanged. Save
 * rewrites those files atomically and records their size and time stamps, so ChangedOnDisk reports
 * only outside changes until Reload reads everything afresh.
 */
#include "ContactsStore.h"

#include "ContactsFolder.h"
#include "FileErrors.h"
#include "PrivateFolder.h"
#include "WholeFileWrite.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <sys/stat.h>

// One file of the folder: its cards in order, each either a record or text kept as read.
struct ContactsStore::StoredFile {
    // A bare file name inside mFolder, without a path.
    QString name;
    struct Entry {
        // The card's bytes as last read or written. A newly added record has none until its first
        // save.
        QByteArray raw;
        ContactsRecord* record = nullptr; // null for a card that did not parse
    };
    // The cards keep their order in the file, so saving writes each card back where it was.
    std::vector<Entry> entries;
};

namespace {

QString NameKey(const QString& inFirstName, const QString& inLastName)
{
    // A 0x1F separator keeps "Ann"+"Lee" and "An"+"nLee" apart, which plain concatenation would
    // merge.
    return inFirstName.toCaseFolded() + QChar(0x1F) + inLastName.toCaseFolded();
}

QString FreshUID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// One reader is shared by every store; it stays empty until InstallCardReader is called.
ContactsStore::CardReader& InstalledCardReader()
{
    static ContactsStore::CardReader reader;
    return reader;
}

std::vector<std::pair<VCardChunk, ContactsCardReading>> ReadCards(const QByteArray& inBytes)
{
    // An installed reader replaces ParseVCards entirely. Without one, each card gets an empty
    // reading, meaning no other encoding was needed.
    if (const ContactsStore::CardReader& reader = InstalledCardReader())
        return reader(inBytes);
    std::vector<std::pair<VCardChunk, ContactsCardReading>> cards;
    for (VCardChunk& chunk : ParseVCards(inBytes))
        cards.emplace_back(std::move(chunk), ContactsCardReading{});
    return cards;
}

} // namespace

ContactsStore::ContactsStore(QString inFolder) : mFolder(std::move(inFolder)) { Reload(); }

ContactsStore::~ContactsStore() = default;

void ContactsStore::InstallCardReader(CardReader inReader) { InstalledCardReader() = std::move(inReader); }

ContactsStore& ContactsStore::Shared()
{
    // Each change of ContactsFolder::Path() replaces the store, and the old store's records are
    // destroyed with it.
    static std::unique_ptr<ContactsStore> store;
    if (const QString folder = ContactsFolder::Path(); !store || store->Folder() != folder)
        store = std::make_unique<ContactsStore>(folder);
    return *store;
}

void ContactsStore::Clear()
{
    mFiles.clear();
    mRecords.clear();
    mCategoryGroups.clear();
    mPeopleByName.clear();
    mStamps.clear();
    mNextOrder = 0;
    mAvailable = false;
}

bool ContactsStore::Reload()
{
    // Clearing first means a reload that fails leaves an empty store with mAvailable false, which
    // Save and AddRecord refuse.
    Clear();
    QDir folder(mFolder);
    // The folder and the one that holds it are the program's own ("Brevanto/Contacts"): 0700.
    const QString holder = QFileInfo(mFolder).absolutePath();
    // The parent of the holder and the folder itself are passed as file-system-encoded names.
    if (!MakePrivateFolders(QFile::encodeName(QFileInfo(holder).absolutePath()).toStdString(),
                            QFile::encodeName(mFolder).toStdString()) ||
        !QFileInfo(mFolder).isReadable()) {
        qWarning().noquote() << "Contacts: the folder" << mFolder << "cannot be made or read: no address book";
        return false;
    }
    mAvailable = true;
    // Files are read in name order, so mOrder runs through the files by name and, within a file,
    // by card.
    for (const QString& name : folder.entryList({"*.vcf"}, QDir::Files | QDir::Readable, QDir::Name))
        ReadFile(name);
    // ReadStamps lists every *.vcf, readable or not, so a file that becomes readable later also
    // shows as a change.
    mStamps = ReadStamps();
    return true;
}

std::pair<qint64, qint64> ContactsStore::StampOf(const QString& inName) const
{
    struct stat info {};
    if (::stat(QFile::encodeName(mFolder + '/' + inName).constData(), &info) != 0)
        return {-1, -1};
    // The time stamp is in nanoseconds. A file that cannot be stat'ed stamps as {-1,-1}, which
    // still differs from a real stamp.
    return {qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

ContactsStore::CardStamps ContactsStore::ReadStamps() const
{
    CardStamps stamps;
    for (const QString& name : QDir(mFolder).entryList({"*.vcf"}, QDir::Files, QDir::Name))
        stamps.insert(name, StampOf(name));
    return stamps;
}

bool ContactsStore::ChangedOnDisk() const
{
    // Reports any .vcf added, removed, resized or retouched since the last read or save. It is
    // always false for an unavailable store.
    return mAvailable && ReadStamps() != mStamps;
}

void ContactsStore::ReadFile(const QString& inName)
{
    const QString path = mFolder + '/' + inName;
    QByteArray bytes;
    // A file that fails to read gets no StoredFile at all, so Save never rewrites it.
    if (const OSErr error = ReadWholeFileBytes(QFile::encodeName(path).toStdString(), &bytes, kLargestListFile);
        error != noErr) {
        qWarning().noquote() << "Contacts: cannot read" << path << QString::fromStdString(FileErrorWords(error));
        return;
    }
    auto stored = std::make_unique<StoredFile>();
    stored->name = inName;
    for (auto& [chunk, reading] : ReadCards(bytes)) {
        if (!chunk.parsed) {
            qWarning().noquote() << "Contacts: a card in" << path << "is skipped:" << chunk.error;
            // An unparsed card stays as raw bytes with no record, so saving its file writes it
            // back byte for byte.
            stored->entries.push_back({chunk.raw, nullptr});
            continue;
        }
        auto record = std::make_unique<ContactsRecord>(std::move(chunk.card));
        record->mFileName = inName;
        record->mOrder = mNextOrder++;
        record->mReading = reading;
        if (!reading.encoding.isEmpty())
            qInfo().noquote() << "Contacts: a card in" << path << "was not UTF-8 and was read as" << reading.encoding
                              << (reading.doubtful ? "(its name may not read as written):" : ":") << record->FirstName()
                              << record->LastName();
        stored->entries.push_back({chunk.raw, record.get()});
        // Group cards are left out of the name index. Only FindGroupNamed finds them, through
        // Groups().
        if (!record->IsGroup())
            IndexPerson(record.get());
        mRecords.push_back(std::move(record));
    }
    mFiles.push_back(std::move(stored));
}

void ContactsStore::IndexPerson(ContactsRecord* inRecord)
{
    // Looking up a new key inserts an empty list, which is then filled.
    std::vector<ContactsRecord*>& named = mPeopleByName[NameKey(inRecord->FirstName(), inRecord->LastName())];
    // SetName indexes again under the same key when a name is unchanged; this check keeps the list
    // free of duplicates.
    if (std::find(named.begin(), named.end(), inRecord) == named.end())
        named.push_back(inRecord);
}

std::vector<ContactsRecord*> ContactsStore::People() const
{
    std::vector<ContactsRecord*> people;
    for (const auto& record : mRecords) {
        if (!record->IsGroup())
            people.push_back(record.get());
    }
    return people;
}

std::vector<ContactsRecord*> ContactsStore::Groups() const
{
    std::vector<ContactsRecord*> groups;
    QSet<QString> named;
    for (const auto& record : mRecords) {
        if (record->IsGroup()) {
            groups.push_back(record.get());
            // A card group's folded name blocks a category of the same name, so FN:Friends and
            // CATEGORIES:friends give one group.
            named.insert(record->GroupName().toCaseFolded());
        }
    }
    // Most address books group people by their cards' CATEGORIES alone.
    for (const auto& record : mRecords) {
        // Categories of group cards count as well, so a group listed in another's CATEGORIES also
        // appears as a group.
        for (const QString& category : record->Categories()) {
            const QString key = category.trimmed().toCaseFolded();
            if (key.isEmpty() || named.contains(key))
                continue;
            named.insert(key);
            groups.push_back(CategoryGroup(category.trimmed()));
        }
    }
    return groups;
}

ContactsRecord* ContactsStore::CategoryGroup(const QString& inName) const
{
    // The cache is keyed by folded name, so each call returns the same record until Clear. The
    // record keeps the spelling from its first call.
    std::shared_ptr<ContactsRecord>& group = mCategoryGroups[inName.toCaseFolded()];
    if (!group) {
        VCard card;
        card.Obtain("KIND").SetText("group");
        card.Obtain("FN").SetText(inName);
        // Stable for the name: a window finds its chosen group again after the store is read afresh.
        card.Obtain("UID").SetText(QStringLiteral("category:") + inName.toCaseFolded());
        group = std::make_shared<ContactsRecord>(std::move(card));
    }
    return group.get();
}

ContactsRecord* ContactsStore::FindGroupNamed(const QString& inName) const
{
    // Goes through Groups(), so group cards are matched before category groups.
    for (ContactsRecord* group : Groups()) {
        if (group->GroupName().compare(inName, Qt::CaseInsensitive) == 0)
            return group;
    }
    return nullptr;
}

ContactsRecord* ContactsStore::FindPersonNamed(const QString& inFirstName, const QString& inLastName) const
{
    // Entries of renamed people stay behind in their old key's list: each is checked again.
    const QString key = NameKey(inFirstName, inLastName);
    const auto found = mPeopleByName.constFind(key);
    if (found == mPeopleByName.constEnd())
        return nullptr;
    ContactsRecord* first = nullptr;
    for (ContactsRecord* record : *found) {
        // Of several people with the same name, the one read or added first wins.
        if (NameKey(record->FirstName(), record->LastName()) == key && (!first || record->mOrder < first->mOrder))
            first = record;
    }
    return first;
}

ContactsRecord* ContactsStore::FindByUID(const QString& inUID) const
{
    // An empty UID never matches, even though cards without a UID return a null UID().
    if (inUID.isEmpty())
        return nullptr;
    for (const auto& record : mRecords) {
        if (record->UID() == inUID)
            return record.get();
    }
    return nullptr;
}

std::vector<ContactsRecord*> ContactsStore::Members(const ContactsRecord& inGroup) const
{
    std::vector<ContactsRecord*> members;
    const QString name = inGroup.GroupName();
    for (const auto& record : mRecords) {
        // Membership is decided only by the group's FN appearing in a card's CATEGORIES, ignoring
        // case.
        if (!record->IsGroup() && record->Categories().contains(name, Qt::CaseInsensitive))
            members.push_back(record.get());
    }
    return members;
}

std::vector<ContactsRecord*> ContactsStore::Subgroups(const ContactsRecord& inGroup) const
{
    std::vector<ContactsRecord*> subgroups;
    const QString name = inGroup.GroupName();
    for (const auto& record : mRecords) {
        // A group naming itself in its own CATEGORIES is not its own subgroup.
        if (record->IsGroup() && record.get() != &inGroup && record->Categories().contains(name, Qt::CaseInsensitive))
            subgroups.push_back(record.get());
    }
    return subgroups;
}

std::unique_ptr<ContactsRecord> ContactsStore::CreateGroup(const QString& inName)
{
    // Goes through CreatePerson to get a fresh UID, and the name also fills N's first component.
    // Neither created record is in the store until AddRecord takes it.
    auto group = CreatePerson();
    group->mCard.Obtain("KIND").SetText("group");
    group->mCard.Obtain("FN").SetText(inName);
    group->mCard.Obtain("N").SetComponents({inName, {}, {}, {}, {}});
    return group;
}

std::unique_ptr<ContactsRecord> ContactsStore::CreatePerson()
{
    auto person = std::make_unique<ContactsRecord>(VCard());
    person->mCard.Obtain("UID").SetText(FreshUID());
    return person;
}

ContactsRecord* ContactsStore::AddRecord(std::unique_ptr<ContactsRecord> inRecord)
{
    if (!mAvailable || !inRecord)
        return nullptr;
    if (inRecord->UID().isEmpty())
        inRecord->mCard.Obtain("UID").SetText(FreshUID());
    // A UID makes a poor file name when it holds a path separator or starts with a dot.
    QString name = inRecord->UID();
    // Only the file name changes: the card keeps its UID. A UID "a/b" becomes a fresh name such as
    // "3F2A….vcf".
    if (name.contains('/') || name.startsWith('.') || QFileInfo::exists(mFolder + '/' + name + ".vcf"))
        name = FreshUID();
    inRecord->mFileName = name + ".vcf";
    inRecord->mChanged = true;
    inRecord->mOrder = mNextOrder++;
    ContactsRecord* record = inRecord.get();
    // Each added record gets a file of its own, with one entry and no bytes yet. Because mChanged
    // is set, the next Save writes it.
    mFiles.push_back(std::make_unique<StoredFile>(StoredFile{inRecord->mFileName, {{QByteArray(), record}}}));
    if (!record->IsGroup())
        IndexPerson(record);
    mRecords.push_back(std::move(inRecord));
    return record;
}

void ContactsStore::MarkChanged(ContactsRecord* inRecord) { inRecord->mChanged = true; }

void ContactsStore::SetName(ContactsRecord* inRecord, const QString& inFirstName, const QString& inLastName)
{
    if (!inRecord)
        return;
    // The components past first and last (middle, prefix, suffix) are kept, padded to five.
    QStringList parts = inRecord->mCard.Find("N") ? inRecord->mCard.Find("N")->Components() : QStringList();
    while (parts.size() < 5)
        parts.append(QString());
    parts[0] = inLastName;
    parts[1] = inFirstName;
    inRecord->mCard.Obtain("N").SetComponents(parts);
    // FN is required in the vCard 3.0 written here.
    const QString full = (inFirstName + ' ' + inLastName).trimmed();
    inRecord->mCard.Obtain("FN").SetText(full);
    // The record is indexed under its new key. The old key's entry stays behind and is skipped by
    // FindPersonNamed.
    if (!inRecord->IsGroup())
        IndexPerson(inRecord);
    MarkChanged(inRecord);
}

void ContactsStore::SetText(ContactsRecord* inRecord, const QString& inProperty, const QString& inText)
{
    if (!inRecord)
        return;
    inRecord->mCard.Obtain(inProperty).SetText(inText);
    MarkChanged(inRecord);
}

void ContactsStore::AddLabelledValue(ContactsRecord* inRecord, const QString& inProperty, const QString& inLabel,
                                     const QString& inValue)
{
    if (!inRecord)
        return;
    VCardProperty property{{}, inProperty, {}, {}, {}};
    property.SetText(inValue);
    // home and work become TYPE=HOME or TYPE=WORK. "other" or an empty label writes no TYPE, which
    // LabelOf reads back as "other".
    if (inLabel == kContactsHomeLabel || inLabel == kContactsWorkLabel) {
        property.parameters.emplace_back("TYPE", inLabel.toUpper());
    } else if (!inLabel.isEmpty() && inLabel != kContactsOtherLabel) {
        // A custom label rides on a property group, as other programs write it.
        int item = 1;
        auto used = [&](const QString& group) { return inRecord->mCard.FindInGroup(group, "X-ABLABEL") != nullptr; };
        // Takes the first itemN that has no X-ABLABEL yet; with item1 and item2 labelled, the new
        // value goes in item3.
        while (used(QStringLiteral("item%1").arg(item)))
            ++item;
        property.group = QStringLiteral("item%1").arg(item);
        VCardProperty label{property.group, "X-ABLABEL", {}, {}, {}};
        label.SetText(inLabel);
        inRecord->mCard.properties.push_back(property);
        inRecord->mCard.properties.push_back(label);
        MarkChanged(inRecord);
        return;
    }
    inRecord->mCard.properties.push_back(property);
    MarkChanged(inRecord);
}

void ContactsStore::AddToGroup(ContactsRecord* inRecord, const ContactsRecord& inGroup)
{
    if (!inRecord || inRecord == &inGroup || inRecord->Categories().contains(inGroup.GroupName(), Qt::CaseInsensitive))
        return;
    QStringList names = inRecord->Categories();
    names.append(inGroup.GroupName());
    // Every CATEGORIES line is merged into one, with each name escaped and joined by commas.
    std::erase_if(inRecord->mCard.properties, [](const VCardProperty& property) { return property.name == "CATEGORIES"; });
    VCardProperty categories{{}, "CATEGORIES", {}, {}, {}};
    QStringList escaped;
    for (const QString& name : names)
        escaped.append(EscapeVCardText(name));
    categories.value = escaped.join(',');
    inRecord->mCard.properties.push_back(categories);
    MarkChanged(inRecord);
}

bool ContactsStore::HasUnsavedChanges() const
{
    return std::any_of(mRecords.begin(), mRecords.end(), [](const auto& record) { return record->mChanged; });
}

bool ContactsStore::SaveFile(StoredFile& inFile)
{
    QByteArray bytes;
    for (const StoredFile::Entry& entry : inFile.entries) {
        // Changed records are written as vCard 3.0, and every other entry keeps its bytes as read.
        if (entry.record && entry.record->mChanged)
            bytes += entry.record->mCard.ToVCard30();
        else
            bytes += entry.raw;
    }
    const QByteArray path = QFile::encodeName(mFolder + '/' + inFile.name);
    const OSErr error = WriteWholeFileAtomically(std::string_view(path.constData(), size_t(path.size())),
                                                 bytes.constData(), size_t(bytes.size()), WholeFileMode::CreateIfMissing);
    // On a failed write nothing is marked saved, so the next Save tries this file again.
    if (error != noErr) {
        qWarning().noquote() << "Contacts: cannot write" << path << "error" << error;
        return false;
    }
    for (StoredFile::Entry& entry : inFile.entries) {
        if (entry.record && entry.record->mChanged) {
            // The written text becomes the entry's raw bytes, so later saves of this file keep it
            // even after the record is unchanged.
            entry.raw = entry.record->mCard.ToVCard30();
            entry.record->mChanged = false;
        }
    }
    // The store's own writing is no change by others.
    mStamps.insert(inFile.name, StampOf(inFile.name));
    return true;
}

bool ContactsStore::Save()
{
    if (!mAvailable)
        return false;
    bool saved = true;
    // Only files holding a changed record are written. A failure does not stop the others; it only
    // makes the result false.
    for (const auto& file : mFiles) {
        const bool changed = std::any_of(file->entries.begin(), file->entries.end(),
                                         [](const auto& entry) { return entry.record && entry.record->mChanged; });
        if (changed && !SaveFile(*file))
            saved = false;
    }
    return saved;
}

// Always serializes the current card as vCard 3.0, whether changed or not, rather than the bytes
// as read.
QByteArray ContactsStore::CopyVCardData(const ContactsRecord& inRecord) { return inRecord.mCard.ToVCard30(); }

QString ContactsStore::FilePath(const ContactsRecord& inRecord) const
{
    const QString path = mFolder + '/' + inRecord.mFileName;
    // Empty for a record with no file, such as a category group or a record not yet added, and for
    // one whose file has not been written yet.
    return inRecord.mFileName.isEmpty() || !QFileInfo::exists(path) ? QString() : path;
}
