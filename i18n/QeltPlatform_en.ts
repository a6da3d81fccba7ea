<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>QeltPlatform</name>
    <message>
        <source>已复制，按 Ctrl+V 粘贴</source>
        <translation>Copied — press Ctrl+V to paste</translation>
    </message>
    <message>
        <source>选到了 %1 个字符，不像一条消息 —— Ctrl+A 在这里可能是「全选整篇/整屏」</source>
        <translation>Selected %1 characters, which does not look like one message — Ctrl+A here may select the whole document or screen</translation>
    </message>
    <message>
        <source>文字识别程序无法启动（%1）</source>
        <translation>The text recognition program could not be started (%1)</translation>
    </message>
    <message>
        <source>文字识别程序意外结束（%1）</source>
        <translation>The text recognition program ended unexpectedly (%1)</translation>
    </message>
    <message>
        <source>文字识别程序的回答有误（%1）</source>
        <translation>The text recognition program gave a malformed answer (%1)</translation>
    </message>
    <message>
        <source>文字识别超过 %1 秒没有结果</source>
        <translation>Text recognition gave no result within %1 s</translation>
    </message>
    <message>
        <source>文字识别引擎出错（%1）</source>
        <translation>The text recognition engine failed (%1)</translation>
    </message>
    <message>
        <source>图像太大，无法识别</source>
        <translation>The picture is too large to recognise</translation>
    </message>
    <message>
        <source>输入框是空的</source>
        <translation>The input box is empty</translation>
    </message>
    <message>
        <source>没抓到文本（app 可能不响应合成的 Ctrl+C）</source>
        <translation>No text was captured (the app may ignore a synthesized Ctrl+C)</translation>
    </message>
    <message>
        <source>焦点处是只读的（终端这类地方 Ctrl+A 选的是整屏内容，不是输入框）</source>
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
        <source>这个 app 里 Ctrl+A 是「全选整屏」不是「选中输入框」，输入框改写对它无效</source>
        <translation>In this app Ctrl+A selects the whole screen, not the input box, so input-box rewrite does not work here</translation>
    </message>
    <message>
        <source>系统翻译不支持这个语言方向（%1 → %2）</source>
        <translation>System translation does not support this language direction (%1 → %2)</translation>
    </message>
    <message>
        <source>语言包尚未下载，已弹出系统下载确认 —— 请确认下载，完成后点重试</source>
        <translation>The language pack has not been downloaded yet; the system download prompt is open — confirm the download, then click Retry when it finishes</translation>
    </message>
    <message>
        <source>系统翻译超时 —— 语言包可能正在下载，稍后重试</source>
        <translation>System translation timed out — the language pack may still be downloading; try again later</translation>
    </message>
    <message>
        <source>找不到可以在登录时启动的程序路径</source>
        <translation>Cannot find a program path that can be started at login</translation>
    </message>
    <message>
        <source>写不了自启动项：%1</source>
        <translation>Cannot write the autostart entry: %1</translation>
    </message>
    <message>
        <source>删不掉自启动项：%1</source>
        <translation>Cannot remove the autostart entry: %1</translation>
    </message>
    <message>
        <source>图片太大（%1 MB），上限 512 KB。图标只有 20pt 见方，用不着这么大的图。</source>
        <translation>The picture is too large (%1 MB); the limit is 512 KB. Icons are only 20 pt square and need no picture that large.</translation>
    </message>
    <message>
        <source>保存图标失败：%1</source>
        <translation>Could not save the icon: %1</translation>
    </message>
    <message>
        <source>这个文件读不出图像 —— 支持 PNG / JPEG / PDF。</source>
        <translation>No image can be read from this file — PNG, JPEG and PDF are supported.</translation>
    </message>
    <message>
        <source>无法创建文件夹 %1</source>
        <translation>Cannot create the folder %1</translation>
    </message>
    <message>
        <source>无法创建临时文件夹 %1</source>
        <translation>Cannot create the temporary folder %1</translation>
    </message>
    <message>
        <source>无法写入 %1</source>
        <translation>Cannot write %1</translation>
    </message>
    <message>
        <source>导出诊断包</source>
        <translation>Export Diagnostics Bundle</translation>
    </message>
    <message>
        <source>Zip 压缩包 (*.zip)</source>
        <translation>Zip archives (*.zip)</translation>
    </message>
    <message>
        <source>导出诊断包失败</source>
        <translation>Exporting the diagnostics bundle failed</translation>
    </message>
    <message>
        <source>划选 “%1”</source>
        <translation>Selected “%1”</translation>
    </message>
    <message>
        <source>英</source>
        <translation>UK</translation>
    </message>
    <message>
        <source>美</source>
        <translation>US</translation>
    </message>
    <message>
        <source>取消固定浮层</source>
        <translation>Unpin the overlay</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>System</translation>
    </message>
    <message>
        <source>青</source>
        <translation>Teal</translation>
    </message>
    <message>
        <source>蓝</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>紫</source>
        <translation>Purple</translation>
    </message>
    <message>
        <source>粉</source>
        <translation>Pink</translation>
    </message>
    <message>
        <source>橙</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>绿</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>石墨</source>
        <translation>Graphite</translation>
    </message>
    <message>
        <source>固定浮层</source>
        <translation>Pin the overlay</translation>
    </message>
    <message>
        <source>复制结果</source>
        <translation>Copy the result</translation>
    </message>
    <message>
        <source>换模型重翻</source>
        <translation>Translate again with another model</translation>
    </message>
    <message>
        <source>重新框选</source>
        <translation>Select the area again</translation>
    </message>
    <message>
        <source>追加截取</source>
        <translation>Capture more</translation>
    </message>
    <message>
        <source>截下一段</source>
        <translation>Capture the next part</translation>
    </message>
    <message>
        <source>完成翻译</source>
        <translation>Finish translating</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>复制这段</source>
        <translation>Copy this part</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>朗读</source>
        <translation>Read aloud</translation>
    </message>
    <message>
        <source>英式发音</source>
        <translation>British pronunciation</translation>
    </message>
    <message>
        <source>美式发音</source>
        <translation>American pronunciation</translation>
    </message>
    <message>
        <source>截图失败：%1</source>
        <translation>Screenshot failed: %1</translation>
    </message>
    <message>
        <source>识别失败：%1</source>
        <translation>Recognition failed: %1</translation>
    </message>
    <message>
        <source>没有屏幕录制权限</source>
        <translation>No screen recording permission</translation>
    </message>
    <message>
        <source>找不到包含该区域的显示器</source>
        <translation>No display contains this area</translation>
    </message>
    <message>
        <source>没识别出文字</source>
        <translation>No text was recognised</translation>
    </message>
    <message>
        <source>区域大小无效</source>
        <translation>The area&apos;s size is not valid</translation>
    </message>
    <message>
        <source>加载中…</source>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>原始截图</source>
        <translation>Original screenshot</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>出错了</source>
        <translation>Something went wrong</translation>
    </message>
    <message>
        <source>模型比对</source>
        <translation>Model comparison</translation>
    </message>
    <message>
        <source>截图翻译</source>
        <translation>Screenshot translation</translation>
    </message>
    <message>
        <source>划词翻译</source>
        <translation>Selection translation</translation>
    </message>
    <message>
        <source>译文</source>
        <translation>Translation</translation>
    </message>
    <message>
        <source>OCR 原文</source>
        <translation>Recognised text</translation>
    </message>
    <message>
        <source>原文</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>输入框在等回答时改动过，没有写回；结果已复制，按 Ctrl+V 粘贴</source>
        <translation>The field changed while the answer came, so nothing was written; the result is copied, press Ctrl+V to paste</translation>
    </message>
    <message>
        <source>写回后核对不上，请检查输入框；结果已复制，按 Ctrl+V 粘贴</source>
        <translation>The field does not hold the result after writing; check it. The result is copied, press Ctrl+V to paste</translation>
    </message>
    <message>
        <source>这个 app 把 Ctrl+A、Ctrl+C 当作自己的命令，输入框改写对它无效（没有向它发送任何按键）</source>
        <translation>This app takes Ctrl+A and Ctrl+C as its own commands, so the field rewrite does not work in it (no key was sent)</translation>
    </message>
    <message>
        <source>只复制到输入框的一部分（Ctrl+A 没有及时生效），没有改写</source>
        <translation>Only part of the input box was copied (Ctrl+A did not take effect in time); nothing was rewritten</translation>
    </message>
    <message>
        <source>应用一直没有响应，没能核对写回：上次看时输入框里还是原文，改写可能稍后才出现；结果已复制</source>
        <translation>The app stopped answering, so the write could not be checked: the field last held your text, and the rewrite may still appear in it; the result is copied</translation>
    </message>
    <message>
        <source>已停止等待：应用还没有响应，没能核对写回，改写可能稍后才出现；结果已复制</source>
        <translation>Stopped waiting: the app has not answered yet, so the write could not be checked, and the rewrite may still appear; the result is copied</translation>
    </message>
    <message>
        <source>没能及时读到输入框的文字，写回没有核对，请检查输入框；结果已复制，按 Ctrl+V 粘贴</source>
        <translation>The field&apos;s text could not be read in time, so the write was not checked; check the field. The result is copied, press Ctrl+V to paste</translation>
    </message>
    <message>
        <source>已停止等待：应用还没有响应，没有写回；它响应后，输入框的选择和剪贴板会恢复原样</source>
        <translation>Stopped waiting: the app has not answered yet, so nothing was written; once it answers, the field&apos;s selection and your clipboard are put back as they were</translation>
    </message>
    <message>
        <source>已停止等待：应用还没有响应，没有写回；它响应后会全选输入框的文字（打字前请先取消选择），剪贴板会恢复原样</source>
        <translation>Stopped waiting: the app has not answered yet, so nothing was written; once it answers, it will select all of the field&apos;s text (deselect it before you type), and your clipboard is put back as it was</translation>
    </message>
    <message>
        <source>应用没有及时粘贴，没有写回：上次看时输入框里还是原文，改写可能稍后才出现；结果已复制</source>
        <translation>The app did not paste in time, so nothing was written back: the field last held your text, and the rewrite may still appear in it; the result is copied</translation>
    </message>
    <message>
        <source>应用没有及时粘贴，没有写回，改写可能稍后才出现；结果已复制</source>
        <translation>The app did not paste in time, so nothing was written back; the rewrite may still appear in the field. The result is copied</translation>
    </message>
    <message>
        <source>应用已取走结果粘贴，但没能核对输入框，请检查输入框</source>
        <translation>The app took the result to paste it, but the field could not be checked; please check it</translation>
    </message>
    <message>
        <source>应用已取走结果粘贴，但输入框和结果核对不上，请检查输入框</source>
        <translation>The app took the result to paste it, but the field does not match the result; please check it</translation>
    </message>
    <message>
        <source>写回后核对不上，请检查输入框</source>
        <translation>The field does not hold the result after writing; please check it</translation>
    </message>
    <message>
        <source>放着剪贴板的 app 没有回应，没有改写（剪贴板和输入框都没动）</source>
        <translation>The app holding the clipboard did not answer; nothing was rewritten (the clipboard and the input box were left alone)</translation>
    </message>
    <message>
        <source>选中的文字已经变了，没有写回；结果已复制</source>
        <translation>The selection changed, so nothing was written back; the result is copied</translation>
    </message>
    <message>
        <source>应用没有按原样收下结果，没有写回，输入框里仍是原文；结果已复制</source>
        <translation>The app did not take the result as it was, so nothing was written back: the field still holds your text; the result is copied</translation>
    </message>
    <message>
        <source>应用一直没有响应，没能核对写回，改写可能稍后才出现；结果已复制</source>
        <translation>The app stopped answering, so the write could not be checked, and the rewrite may still appear; the result is copied</translation>
    </message>
    <message>
        <source>放着剪贴板的 app 没有回应，写回没有核对，请检查输入框（剪贴板没动）</source>
        <translation>The app holding the clipboard did not answer, so the write was not checked; please check the input box (the clipboard was left alone)</translation>
    </message>
    <message>
        <source>选中的文字跨了几段，没法整段替换，没有写回；结果已复制</source>
        <translation>The selection runs over several paragraphs and can't be replaced whole, so nothing was written back; the result is copied</translation>
    </message>
    <message>
        <source>输入框没能及时重新选中读到的文字，没有写回；结果已复制</source>
        <translation>The input box did not select the text that was read again in time, so nothing was written back; the result is copied</translation>
    </message>
</context>
</TS>
