<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>QeltDict</name>
    <message>
        <source>无法读取词典文件 %1：%2</source>
        <translation>Cannot read the dictionary file %1: %2</translation>
    </message>
    <message>
        <source>词典 · CC-CEDICT</source>
        <translation>Dictionary · CC-CEDICT</translation>
    </message>
    <message>
        <source>英</source>
        <translation>UK</translation>
    </message>
    <message>
        <source>美</source>
        <translation>US</translation>
    </message>
</context>
</TS>
