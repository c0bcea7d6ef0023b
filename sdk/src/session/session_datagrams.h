/*
 * Fixes the wire format of session traffic as packed structs that can be filled or read in place.
 * Most records open with Header; Query and QueryAnswer do not, but they too start with the type
 * word, so a receiver can read the type first and then choose the layout. Senders fill a record
 * and pack it, as CTavoPropertyContainer::SendAllTo does with Property. The size and offset checks
 * at the end stop the build when an edit shifts the layout.
 */
#pragma once
// The layout of every game-session datagram: one packed record per type, as
// it stands on the wire after its body was unpacked. Words are little endian.

#include <bit>
#include <cstddef>
#include <cstdint>

// Words are stored without byte swapping: type 7 must stand as 07 00 00 00.
static_assert(std::endian::native == std::endian::little, "datagram records are stored as laid out");

namespace session_datagram {

// These numbers go on the wire, so renumbering one breaks exchange with peers built on the old
// values. The fixed uint32_t base matches the type word and has room for 0xFFFFFFFF. The enum is
// unscoped, so a value can be assigned to Header::type without a cast.
enum Type : uint32_t {
    kPing = 0,
    kPingAnswer = 1,
    kJoinRequest = 2,
    kJoinReply = 3,
    kPlayerAnnouncement = 4,
    kChat = 5,
    kPlayerLeft = 6,
    kProperty = 7,
    kGameStarted = 8,
    kSessionClosed = 9,
    kAddressCheck = 10,
    kAddressCheckAnswer = 11,
    kAllPlayersConfirmed = 12,
    kPlayerJoined = 13,
    kAllPlayersAnnounced = 14,
    kFileCheck = 15,
    kFileTransferStart = 17,
    kFilePiece = 18,
    kFileTransferResult = 19,
    kFileTransferProgress = 20,
    kUserData = 21,
    kKeepAlive = 22,
    kQuery = 100,
    kQueryAnswer = 104,
    kAcknowledgement = 0xFFFFFFFFu,
};

// Written out because Header is declared further down; the checks at the end hold its size to the
// same 20.
constexpr size_t kHeaderLength = 20;
// Datagrams are built and received in buffers of this size.
constexpr size_t kLongestDatagram = 4096;
// 4096 - 20 = 4076 bytes.
constexpr size_t kLongestBody = kLongestDatagram - kHeaderLength;
// Equals CPlayerContainer::kUsableSlots, which is one less than the length of its slot array.
constexpr uint32_t kSlotCount = 64;

// Target kinds of chat and user data, and the kind bits of a property id.
constexpr uint32_t kTargetAll = 0x1000000;
constexpr uint32_t kTargetPlayer = 0x2000000;
constexpr uint32_t kTargetGroup = 0x4000000;
// These have the same values as the chat target kinds. They are single bits, separate from
// 0x20000000 and 0x80000000, which SendAllTo tests in the same id.
constexpr uint32_t kPropertySession = 0x1000000;
constexpr uint32_t kPropertyPlayer = 0x2000000;
constexpr uint32_t kPropertyGroup = 0x4000000;

constexpr uint32_t kLibraryVersion = 0x10020422;
constexpr uint32_t kNotPartOfSession = 0x8000000b;

// These are the sizes of fixed fields inside the records. Changing one moves the fields behind it
// and alters the wire format.
constexpr size_t kSessionNameLength = 64;
constexpr size_t kPasswordLength = 64;
constexpr size_t kPlayerNameLength = 16;
constexpr size_t kChatTextLength = 512;
constexpr size_t kFileNameLength = 260;
constexpr size_t kPieceDataLength = 512;
constexpr size_t kUserDataLength = 1024;
// Half of kSessionNameLength: a name of 40 characters fits a JoinRequest but not a QueryAnswer.
constexpr size_t kQueryNameLength = 32;
// Twice what a UserData record can carry.
constexpr size_t kQueryUserDataLength = 2048;

#pragma pack(push, 1)

// Sequence, keys and session id; a query and its answer use these words otherwise.
struct Header {
    uint32_t type;
    uint32_t sequence;
    uint32_t receiverKey;
    uint32_t senderKey;
    uint32_t sessionId;
};

// Types 0 and 1 (at least this long), 8, 22 and the acknowledgement: the
// acknowledgement carries the acknowledged sequence and the acknowledging key
// in the sequence and receiver-key words.
struct Bare {
    Header header;
};

// Application id B precedes A here, while Query and QueryAnswer put A first, so the two ids cannot
// be copied across as a block. The header and the four words before libraryVersion put it at 20 +
// 16 = 36.
struct JoinRequest {
    Header header;
    uint32_t applicationIdB;
    uint32_t applicationIdA;
    uint32_t reserved[2];
    uint32_t libraryVersion;
    char sessionName[kSessionNameLength];
    char password[kPasswordLength];
    char playerName[kPlayerNameLength];
};

struct JoinReply {
    Header header;
    uint32_t result;
    uint32_t sessionBase;
    uint32_t reserved;
    uint32_t slot;
    uint32_t hostPlayerKind;
    uint32_t playerCount;
};

// Five words follow the header, which puts the name at 20 + 5 * 4 = 40.
struct PlayerAnnouncement {
    Header header;
    uint32_t slot;
    uint32_t address;
    uint32_t port;
    uint32_t playerKind;
    uint32_t toNewcomer;
    char name[kPlayerNameLength];
};

struct Chat {
    Header header;
    uint32_t senderSlot;
    uint32_t targetKind;
    uint32_t target;
    char text[kChatTextLength];
};

// The sender and the leaving player have separate words, so a member can report someone else's
// departure.
struct PlayerLeft {
    Header header;
    uint32_t senderSlot;
    uint32_t slot;
    uint32_t reason;
};

// The value follows the record; the datagram is exactly as long as both.
struct Property {
    Header header;
    uint32_t senderSlot;
    uint32_t target;
    uint32_t propertyId;
    // A 4-byte value makes a datagram of 36 + 4 = 40 bytes; the longest sent value, 1024 bytes,
    // makes 1060, well within the 4096-byte buffer.
    uint32_t valueLength;
};

struct SessionClosed {
    Header header;
    uint32_t senderSlot;
    uint32_t reason;
};

// Types 10, 11, 12 and 14.
struct SenderSlot {
    Header header;
    uint32_t senderSlot;
};

// As long as PlayerAnnouncement, 56 bytes with the name at 40, so the type word has to tell them
// apart, not the length. The four reserved words keep the name at that offset.
struct PlayerJoined {
    Header header;
    uint32_t slot;
    uint32_t reserved[4];
    char name[kPlayerNameLength];
};

struct FileCheck {
    Header header;
    uint32_t senderSlot;
    uint32_t code;  // 0xFFFFFFFF asks; an answer carries its result
    uint32_t checksum;
    char fileName[kFileNameLength];
};

struct FileTransferStart {
    Header header;
    uint32_t senderSlot;
    uint32_t receiverSlot;
    uint32_t transferId;
    uint32_t checksum;
    uint32_t size;
    char fileName[kFileNameLength];
};

struct FilePiece {
    Header header;
    uint32_t senderSlot;
    uint32_t transferId;
    uint32_t offset;
    uint32_t offsetAfter;
    uint32_t length;  // 0 ends the transfer
    // With room for 512 bytes, a file of 1300 bytes needs at least three pieces before the one
    // that ends the transfer.
    uint8_t data[kPieceDataLength];
};

struct FileTransferResult {
    Header header;
    uint32_t senderSlot;
    uint32_t receiverSlot;
    uint32_t transferId;
    uint32_t code;
    char fileName[kFileNameLength];
};

// Has the same 300 bytes as FileTransferStart, with the file name at the same offset 40, but the
// words between differ in meaning.
struct FileTransferProgress {
    Header header;
    uint32_t senderSlot;
    uint32_t receiverSlot;
    uint32_t transferId;
    uint32_t offsetAfter;
    uint32_t percent;
    char fileName[kFileNameLength];
};

struct UserData {
    Header header;
    uint32_t senderSlot;
    uint32_t targetKind;
    uint32_t target;
    uint32_t sendFlags;
    uint32_t length;
    uint8_t data[kUserDataLength];
};

// Also 20 bytes long, like Header, but here applicationIdA lies where Header has the sequence and
// applicationIdB where it has the receiver key. Check the type before reading these words as a
// Header.
struct Query {
    uint32_t type;
    uint32_t applicationIdA;
    uint32_t applicationIdB;
    uint32_t senderTick;
    uint32_t zero;
};

// Ten words take 40 bytes, then the names end at 72 and 88. The length word fills 88 to 91, so the
// user data starts at 92 and the record ends at 92 + 2048 = 2140.
struct QueryAnswer {
    uint32_t type;
    uint32_t gameState;
    uint32_t sessionId;
    uint32_t applicationIdA;
    uint32_t applicationIdB;
    uint32_t senderAddress;  // filled in by the receiver
    uint32_t senderPort;     // filled in by the receiver
    uint32_t playerCount;
    uint32_t creationTime;
    uint32_t queryTick;
    char sessionName[kQueryNameLength];
    char hostName[kPlayerNameLength];
    uint32_t userDataLength;
    uint8_t userData[kQueryUserDataLength];
};

#pragma pack(pop)

// Sizes alone do not reveal two words of equal width that changed places; that is caught just for
// fields whose offset is checked too. A new record needs its own line here.
static_assert(sizeof(Header) == 20);
static_assert(sizeof(Bare) == 20);
static_assert(sizeof(JoinRequest) == 184);
static_assert(offsetof(JoinRequest, libraryVersion) == 36 && offsetof(JoinRequest, sessionName) == 40 &&
              offsetof(JoinRequest, password) == 104 && offsetof(JoinRequest, playerName) == 168);
static_assert(sizeof(JoinReply) == 44);
static_assert(offsetof(JoinReply, slot) == 32 && offsetof(JoinReply, playerCount) == 40);
static_assert(sizeof(PlayerAnnouncement) == 56 && offsetof(PlayerAnnouncement, name) == 40);
static_assert(sizeof(Chat) == 544 && offsetof(Chat, text) == 32);
static_assert(sizeof(PlayerLeft) == 32);
static_assert(sizeof(Property) == 36);
static_assert(sizeof(SessionClosed) == 28);
static_assert(sizeof(SenderSlot) == 24);
static_assert(sizeof(PlayerJoined) == 56 && offsetof(PlayerJoined, name) == 40);
static_assert(sizeof(FileCheck) == 292 && offsetof(FileCheck, fileName) == 32);
static_assert(sizeof(FileTransferStart) == 300 && offsetof(FileTransferStart, fileName) == 40);
static_assert(sizeof(FilePiece) == 552 && offsetof(FilePiece, data) == 40);
static_assert(sizeof(FileTransferResult) == 296 && offsetof(FileTransferResult, fileName) == 36);
static_assert(sizeof(FileTransferProgress) == 300 && offsetof(FileTransferProgress, fileName) == 40);
static_assert(sizeof(UserData) == 1064 && offsetof(UserData, data) == 40);
static_assert(sizeof(Query) == 20);
static_assert(sizeof(QueryAnswer) == 2140 && offsetof(QueryAnswer, sessionName) == 40 &&
              offsetof(QueryAnswer, hostName) == 72 && offsetof(QueryAnswer, userData) == 92);

}  // namespace session_datagram
