#include "QeltStore/StoreError.h"

#include "QeltCore/Strings.h"

#include <sqlite3.h>

namespace qelt
{

QString StoreError::description() const
{
    switch (kind) {
    case Kind::supportFolderUnavailable:
        return TrStore::tr("找不到应用支持文件夹");
    case Kind::folderNotCreated:
        return TrStore::tr("无法创建数据文件夹：%1").arg(detail);
    case Kind::cannotOpen:
        return TrStore::tr("无法打开数据库文件：%1").arg(detail);
    case Kind::notADatabase:
        return TrStore::tr("文件不是数据库：%1").arg(detail);
    case Kind::corrupt:
        return TrStore::tr("数据库文件已损坏：%1").arg(detail);
    case Kind::readOnly:
        return TrStore::tr("数据库无法写入（文件或文件夹只读）：%1").arg(detail);
    case Kind::locked:
        return TrStore::tr("数据库正被其他程序占用：%1").arg(detail);
    case Kind::diskFull:
        return TrStore::tr("磁盘已满，数据库无法写入：%1").arg(detail);
    case Kind::ioError:
        return TrStore::tr("数据库文件读写出错：%1").arg(detail);
    case Kind::journalMode:
        return TrStore::tr("无法为数据库开启预写日志：%1").arg(detail);
    case Kind::newerDatabase:
        return TrStore::tr("数据库由更新的版本写入（未知的迁移 %1），本版本不能使用").arg(detail);
    case Kind::migration:
        return TrStore::tr("数据库迁移失败：%1").arg(detail);
    case Kind::statement:
        return TrStore::tr("数据库语句执行失败：%1").arg(detail);
    case Kind::decoding:
        return TrStore::tr("存储的数据无法解读：%1").arg(detail);
    case Kind::encoding:
        return TrStore::tr("数据无法编码：%1").arg(detail);
    }
    return detail;
}

StoreError StoreError::fromSqlite(int extendedCode, const QString& message)
{
    Kind kind = Kind::statement;
    switch (extendedCode & 0xff) {
    case SQLITE_NOTADB:
        kind = Kind::notADatabase;
        break;
    case SQLITE_CORRUPT:
        kind = Kind::corrupt;
        break;
    case SQLITE_READONLY:
        kind = Kind::readOnly;
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        kind = Kind::locked;
        break;
    case SQLITE_FULL:
        kind = Kind::diskFull;
        break;
    case SQLITE_IOERR:
        kind = Kind::ioError;
        break;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        kind = Kind::cannotOpen;
        break;
    default:
        break;
    }
    return StoreError { kind, extendedCode, message };
}

} // namespace qelt
