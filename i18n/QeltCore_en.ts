<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>QeltCore</name>
    <message>
        <source>压缩成要点</source>
        <translation>Condense to key points</translation>
    </message>
    <message>
        <source>起标题</source>
        <translation>Write a headline</translation>
    </message>
    <message>
        <source>翻译</source>
        <translation>Translate</translation>
    </message>
    <message>
        <source>改写</source>
        <translation>Rewrite</translation>
    </message>
    <message>
        <source>更多</source>
        <translation>More</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>%1，%2</source>
        <comment>a place in a rule file and the key there</comment>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <comment>an error and where in the rule file it is</comment>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1 —— %2</source>
        <comment>a button&apos;s name and its hover hint</comment>
        <translation>%1 — %2</translation>
    </message>
    <message>
        <source>%1（展开选择）</source>
        <translation>%1 (opens a menu)</translation>
    </message>
    <message>
        <source>智能</source>
        <translation>Smart</translation>
    </message>
    <message>
        <source>对上司</source>
        <translation>To a manager</translation>
    </message>
    <message>
        <source>对同事</source>
        <translation>To a colleague</translation>
    </message>
    <message>
        <source>对客户</source>
        <translation>To a client</translation>
    </message>
    <message>
        <source>商务邮件</source>
        <translation>Business email</translation>
    </message>
    <message>
        <source>LinkedIn</source>
        <translation>LinkedIn</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>Reddit</source>
        <translation>Reddit</translation>
    </message>
    <message>
        <source>简体中文</source>
        <translation>Simplified Chinese</translation>
    </message>
    <message>
        <source>繁体中文</source>
        <translation>Traditional Chinese</translation>
    </message>
    <message>
        <source>英语</source>
        <translation>English</translation>
    </message>
    <message>
        <source>日语</source>
        <translation>Japanese</translation>
    </message>
    <message>
        <source>韩语</source>
        <translation>Korean</translation>
    </message>
    <message>
        <source>法语</source>
        <translation>French</translation>
    </message>
    <message>
        <source>德语</source>
        <translation>German</translation>
    </message>
    <message>
        <source>西班牙语</source>
        <translation>Spanish</translation>
    </message>
    <message>
        <source>俄语</source>
        <translation>Russian</translation>
    </message>
    <message>
        <source>葡萄牙语</source>
        <translation>Portuguese</translation>
    </message>
    <message>
        <source>意大利语</source>
        <translation>Italian</translation>
    </message>
    <message>
        <source>应用配置无法读取：%1（%2）</source>
        <translation>Cannot read the app profile: %1 (%2)</translation>
    </message>
    <message>
        <source>缺少该键</source>
        <translation>the key is missing</translation>
    </message>
    <message>
        <source>应为文本</source>
        <translation>expected text</translation>
    </message>
    <message>
        <source>应为布尔值</source>
        <translation>expected a Boolean</translation>
    </message>
    <message>
        <source>应为对象</source>
        <translation>expected an object</translation>
    </message>
    <message>
        <source>未知的读取方式</source>
        <translation>unknown read strategy</translation>
    </message>
    <message>
        <source>未知的写回方式</source>
        <translation>unknown write-back strategy</translation>
    </message>
    <message>
        <source>应为数组</source>
        <translation>expected an array</translation>
    </message>
    <message>
        <source>无法识别的取值「%1」</source>
        <translation>Unrecognized value “%1”</translation>
    </message>
    <message>
        <source>规则应为映射（键: 值），实际是%1</source>
        <translation>A rule must be a mapping (key: value), but it is %1</translation>
    </message>
    <message>
        <source>列表</source>
        <translation>a list</translation>
    </message>
    <message>
        <source>空值</source>
        <translation>an empty value</translation>
    </message>
    <message>
        <source>文本</source>
        <translation>text</translation>
    </message>
    <message>
        <source>规则缺少 title 字段</source>
        <translation>The rule has no title field</translation>
    </message>
    <message>
        <source>这是一个文件夹，不是文件</source>
        <translation>This is a folder, not a file</translation>
    </message>
    <message>
        <source>内容不是有效的 UTF-8 文本</source>
        <translation>The content is not valid UTF-8 text</translation>
    </message>
    <message>
        <source>规则解析失败 [%1]：%2</source>
        <translation>Cannot parse the rule [%1]: %2</translation>
    </message>
    <message>
        <source>无法读取规则文件 [%1]：%2</source>
        <translation>Cannot read the rule file [%1]: %2</translation>
    </message>
    <message>
        <source>「%1」</source>
        <translation>“%1”</translation>
    </message>
    <message>
        <source>映射</source>
        <translation>a mapping</translation>
    </message>
    <message>
        <source>应为%1，实际是%2</source>
        <translation>Expected %1, but found %2</translation>
    </message>
    <message>
        <source>第 %1 行第 %2 列</source>
        <translation>line %1, column %2</translation>
    </message>
    <message>
        <source>布尔值（true 或 false）</source>
        <translation>a Boolean (true or false)</translation>
    </message>
    <message>
        <source>整数超出范围：%1</source>
        <translation>Integer out of range: %1</translation>
    </message>
    <message>
        <source>整数</source>
        <translation>an integer</translation>
    </message>
    <message>
        <source>数字</source>
        <translation>a number</translation>
    </message>
    <message>
        <source>文本列表</source>
        <translation>a list of texts</translation>
    </message>
    <message>
        <source>YAML 语法错误：%1</source>
        <translation>YAML syntax error: %1</translation>
    </message>
    <message>
        <source>一段文本里只能有一个 YAML 文档</source>
        <translation>A text can hold only one YAML document</translation>
    </message>
    <message>
        <source>嵌套超过 %1 层</source>
        <translation>Nested more than %1 levels deep</translation>
    </message>
    <message>
        <source>YAML 结构不完整</source>
        <translation>Incomplete YAML structure</translation>
    </message>
    <message>
        <source>别名展开后的内容过多</source>
        <translation>Too much content after expanding aliases</translation>
    </message>
    <message>
        <source>映射的键必须是文本</source>
        <translation>Mapping keys must be text</translation>
    </message>
    <message>
        <source>这是一个符号链接，它指向的文件不存在</source>
        <translation>This is a symbolic link whose target does not exist</translation>
    </message>
    <message>
        <source>；第 %1 行的值以「%2」开头，如果它是文字，请用引号括起来</source>
        <translation>; the value on line %1 starts with “%2”: if it is meant as text, put it in quotes</translation>
    </message>
    <message>
        <source>YAML 不允许用 Tab 缩进，请改用空格</source>
        <translation>YAML does not allow tabs for indentation; use spaces</translation>
    </message>
    <message>
        <source>应为文本列表</source>
        <translation>Expected a list of texts</translation>
    </message>
    <message>
        <source>值以「!」开头，YAML 把「%1」当作标签读掉了；如果它是文字，请用引号括起来</source>
        <translation>The value starts with “!”: YAML read “%1” as a tag and dropped it; if it is text, put it in quotes</translation>
    </message>
    <message>
        <source>值以「&amp;」开头，YAML 把「&amp;%1」当作锚点读掉了；如果它是文字，请用引号括起来</source>
        <translation>The value starts with “&amp;”: YAML read “&amp;%1” as an anchor and dropped it; if it is text, put it in quotes</translation>
    </message>
    <message>
        <source>值以「#」开头，YAML 把它当作注释，值成了空的；如果它是文字，请用引号括起来</source>
        <translation>The value starts with “#”: YAML read it as a comment and the value came out empty; if it is text, put it in quotes</translation>
    </message>
    <message>
        <source>缩进里有全角空格，YAML 只认半角空格</source>
        <translation>The indentation holds a full-width space; YAML accepts only ordinary spaces</translation>
    </message>
    <message>
        <source>列表的「-」后面是 Tab，请改用空格</source>
        <translation>A tab follows the list&apos;s “-”; use a space instead</translation>
    </message>
    <message>
        <source>键后面是全角冒号「：」，请改成半角冒号加空格（「: 」）</source>
        <translation>A full-width colon “：” follows the key; use an ordinary colon and a space (“: ”)</translation>
    </message>
    <message>
        <source>磁盘已满</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>文件超出允许的大小</source>
        <translation>the file exceeds the allowed size</translation>
    </message>
    <message>
        <source>没有写入权限</source>
        <translation>no permission to write</translation>
    </message>
    <message>
        <source>文件系统只读</source>
        <translation>the file system is read-only</translation>
    </message>
    <message>
        <source>无法创建文件 %1：%2</source>
        <translation>Cannot create the file %1: %2</translation>
    </message>
    <message>
        <source>无法写入 %1：%2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>无法创建文件夹 %1</source>
        <translation>Cannot create the folder %1</translation>
    </message>
    <message>
        <source>无法创建文件夹 %1：%2</source>
        <translation>Cannot create the folder %1: %2</translation>
    </message>
    <message>
        <source>%1 不是文件夹</source>
        <translation>%1 is not a folder</translation>
    </message>
    <message>
        <source>文件夹 %1 属于另一个用户</source>
        <translation>The folder %1 belongs to another user</translation>
    </message>
    <message>
        <source>无法收紧文件夹 %1 的权限：%2</source>
        <translation>Cannot make the folder %1 private: %2</translation>
    </message>
    <message>
        <source>设置文件无法读取（%1），本次运行按默认设置，更改不会保存；文件没有改动：%2</source>
        <translation>The settings file could not be read (%1). This run uses the defaults and saves no changes; the file was left as it is: %2</translation>
    </message>
    <message>
        <source>设置文件无法读取（内容损坏），本次运行按默认设置，更改不会保存；文件没有改动：%1</source>
        <translation>The settings file could not be read (its contents are damaged). This run uses the defaults and saves no changes; the file was left as it is: %1</translation>
    </message>
    <message>
        <source>设置文件无法读取（内容损坏），所有设置已恢复默认；原文件另存在 %1</source>
        <translation>The settings file could not be read (its contents are damaged). Every setting is back to its default; the old file was kept at %1</translation>
    </message>
    <message>
        <source>设置无法保存（%1），更改只在本次运行中有效</source>
        <translation>Settings could not be saved (%1); changes last only for this run</translation>
    </message>
    <message>
        <source>1 字节</source>
        <translation>1 byte</translation>
    </message>
    <message>
        <source>%1 字节</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>值以「*」开头，YAML 把它当作别名（对锚点的引用）；如果它是文字，请用引号括起来</source>
        <translation>The value starts with “*”: YAML reads it as an alias (a reference to an anchor); if it is text, put it in quotes</translation>
    </message>
    <message>
        <source>值以「%1」开头，YAML 不许没有引号的值这样开头；如果它是文字，请用引号括起来</source>
        <translation>The value starts with “%1”: YAML does not allow a value without quotes to start so; if it is text, put it in quotes</translation>
    </message>
    <message>
        <source>值以「? 」开头，YAML 把它当作键的标记；如果它是文字，请用引号括起来</source>
        <translation>The value starts with “? ”: YAML reads it as the mark of a key; if it is text, put it in quotes</translation>
    </message>
    <message>
        <source>值以「- 」开头，YAML 把它当作列表项，这里却不能有列表；如果它是文字，请用引号括起来</source>
        <translation>The value starts with “- ”: YAML reads it as a list item, and no list may stand here; if it is text, put it in quotes</translation>
    </message>
    <message>
        <source>值以「%1」开头，YAML 把它当作多行文本的标记，同一行后面不能再写文字；如果它是文字，请用引号括起来</source>
        <translation>The value starts with “%1”: YAML reads it as the mark of a multi-line text, after which nothing may follow on the same line; if it is text, put it in quotes</translation>
    </message>
    <message>
        <source>值里有「: 」，YAML 把它前面的部分当作键；如果它是文字，请用引号括起来</source>
        <translation>The value holds “: ”, so YAML reads what stands before it as a key; if it is text, put it in quotes</translation>
    </message>
    <message>
        <source>未定义的锚点：%1；如果「*%1」是文字，请用引号括起来</source>
        <translation>Undefined anchor: %1; if “*%1” is text, put it in quotes</translation>
    </message>
    <message>
        <source>设置文件里有无法识别的字节，没能另存原文件，更改不会保存；文件没有改动：%1</source>
        <translation>The settings file has bytes that could not be read and no copy of it could be kept, so no changes are saved; the file was left as it is: %1</translation>
    </message>
    <message>
        <source>设置文件里有无法识别的字节，已替换后读取；原文件另存在 %1</source>
        <translation>The settings file has bytes that could not be read; it was read with them replaced. The old file was kept at %1</translation>
    </message>
</context>
</TS>
