<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>QeltStore</name>
    <message>
        <source>找不到应用支持文件夹</source>
        <translation>Cannot find the application support folder</translation>
    </message>
    <message>
        <source>无法创建数据文件夹：%1</source>
        <translation>Cannot create the data folder: %1</translation>
    </message>
    <message>
        <source>无法打开数据库文件：%1</source>
        <translation>Cannot open the database file: %1</translation>
    </message>
    <message>
        <source>文件不是数据库：%1</source>
        <translation>The file is not a database: %1</translation>
    </message>
    <message>
        <source>数据库文件已损坏：%1</source>
        <translation>The database file is corrupted: %1</translation>
    </message>
    <message>
        <source>数据库无法写入（文件或文件夹只读）：%1</source>
        <translation>The database cannot be written (the file or folder is read-only): %1</translation>
    </message>
    <message>
        <source>数据库正被其他程序占用：%1</source>
        <translation>The database is in use by another program: %1</translation>
    </message>
    <message>
        <source>磁盘已满，数据库无法写入：%1</source>
        <translation>The disk is full; the database cannot be written: %1</translation>
    </message>
    <message>
        <source>数据库文件读写出错：%1</source>
        <translation>Error reading or writing the database file: %1</translation>
    </message>
    <message>
        <source>无法为数据库开启预写日志：%1</source>
        <translation>Cannot turn on write-ahead logging for the database: %1</translation>
    </message>
    <message>
        <source>数据库由更新的版本写入（未知的迁移 %1），本版本不能使用</source>
        <translation>The database was written by a newer version (unknown migration %1) and cannot be used by this version</translation>
    </message>
    <message>
        <source>数据库迁移失败：%1</source>
        <translation>Database migration failed: %1</translation>
    </message>
    <message>
        <source>数据库语句执行失败：%1</source>
        <translation>A database statement failed: %1</translation>
    </message>
    <message>
        <source>存储的数据无法解读：%1</source>
        <translation>The stored data cannot be read: %1</translation>
    </message>
    <message>
        <source>数据无法编码：%1</source>
        <translation>The data cannot be encoded: %1</translation>
    </message>
</context>
</TS>
