<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>QeltPlatform</name>
    <message>
        <source>已复制，按 ⌘V 粘贴</source>
        <translation>Copied — press Ctrl+V to paste</translation>
    </message>
    <message>
        <source>选到了 %1 个字符，不像一条消息 —— ⌘A 在这里可能是「全选整篇/整屏」</source>
        <translation>Selected %1 characters, which does not look like one message — Ctrl+A here may select the whole document or screen</translation>
    </message>
    <message>
        <source>输入框是空的</source>
        <translation>The input box is empty</translation>
    </message>
    <message>
        <source>没抓到文本（app 可能不响应合成的 ⌘C）</source>
        <translation>No text was captured (the app may ignore a synthesized Ctrl+C)</translation>
    </message>
    <message>
        <source>焦点处是只读的（终端这类地方 ⌘A 选的是整屏内容，不是输入框）</source>
        <translation>The focused element is read-only (in places like a terminal, Ctrl+A selects the whole screen, not an input box)</translation>
    </message>
    <message>
        <source>没有可处理的文本</source>
        <translation>No text to work on</translation>
    </message>
    <message>
        <source>「%1」不能用「%2」—— 它只会翻译，看不懂改写指令。到设置 → 任务分配里换一个大模型。</source>
        <translation>“%1” cannot use “%2” — it can only translate and does not understand rewrite instructions. Choose a large language model in Settings → Task Assignment.</translation>
    </message>
    <message>
        <source>模型没有返回内容</source>
        <translation>The model returned nothing</translation>
    </message>
    <message>
        <source>这个 app 里 ⌘A 是「全选整屏」不是「选中输入框」，输入框改写对它无效</source>
        <translation>In this app Ctrl+A selects the whole screen, not the input box, so input-box rewrite does not work here</translation>
    </message>
    <message>
        <source>系统翻译不支持这个语言方向（%1 → %2）</source>
        <translation>System translation does not support this language direction (%1 → %2)</translation>
    </message>
    <message>
        <source>%1（若为语言包问题：系统设置 → 通用 → 语言与地区 → 翻译语言）</source>
        <translation>%1 (if this is a language pack problem: System Settings → General → Language &amp; Region → Translation Languages)</translation>
    </message>
    <message>
        <source>语言包尚未下载，已弹出系统下载确认 —— 请确认下载，完成后点重试</source>
        <translation>The language pack has not been downloaded yet; the system download prompt is open — confirm the download, then click Retry when it finishes</translation>
    </message>
    <message>
        <source>系统翻译超时 —— 语言包可能正在下载，稍后重试</source>
        <translation>System translation timed out — the language pack may still be downloading; try again later</translation>
    </message>
</context>
</TS>
