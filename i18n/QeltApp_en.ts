<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>QeltApp</name>
    <message>
        <source>还没有可用的服务</source>
        <translation>No services yet</translation>
    </message>
    <message>
        <source>先到「模型」加一条并填上 API Key，再回来分配</source>
        <translation>Add one under “Models” and fill in its API key first, then come back to assign it</translation>
    </message>
    <message>
        <source>每个功能用哪个服务</source>
        <translation>Which service does each job</translation>
    </message>
    <message>
        <source>改写要的是质量，截图翻译要的是快和便宜 —— 同一个模型很难兼顾，所以可以分开指定。</source>
        <translation>Rewriting wants quality, screenshot translation wants speed and low cost — one model rarely does both, so each can have its own.</translation>
    </message>
    <message>
        <source>默认服务</source>
        <translation>Default service</translation>
    </message>
    <message>
        <source>没有单独指定的功能都用它</source>
        <translation>Used by every job without a service of its own</translation>
    </message>
    <message>
        <source>。系统翻译不能当默认 —— 改写会兜底到默认服务，而它只会翻译</source>
        <translation>. System translation cannot be the default — rewrites fall back to the default service, and it only translates</translation>
    </message>
    <message>
        <source>。系统翻译不在列表里：它只会翻译，看不懂改写指令</source>
        <translation>. System translation is not listed: it only translates and cannot follow rewrite instructions</translation>
    </message>
    <message>
        <source>默认</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>已配 key</source>
        <translation>Key set</translation>
    </message>
    <message>
        <source>还没配 key</source>
        <translation>No key yet</translation>
    </message>
    <message>
        <source>正在读取密钥环…</source>
        <translation>Reading the keyring…</translation>
    </message>
    <message>
        <source>本地服务，无需 key</source>
        <translation>Local service, no key needed</translation>
    </message>
    <message>
        <source>自定义服务</source>
        <translation>Custom service</translation>
    </message>
    <message>
        <source>还没有服务</source>
        <translation>No services yet</translation>
    </message>
    <message>
        <source>按 ＋ 从预设新建一条，填上 API Key 即可用</source>
        <translation>Press ＋ to add one from a preset, then fill in its API key</translation>
    </message>
    <message>
        <source>从预设新建一条服务</source>
        <translation>Add a service from a preset</translation>
    </message>
    <message>
        <source>删除选中的服务（连同它的 API Key）</source>
        <translation>Remove the selected service (and its API key)</translation>
    </message>
    <message>
        <source>同一家可以配多条，各自独立的 key</source>
        <translation>One provider can have several entries, each with its own key</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Configuration</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>协议</source>
        <translation>Protocol</translation>
    </message>
    <message>
        <source>要带协议和主机名，例如 </source>
        <translation>Include the scheme and host name, for example </translation>
    </message>
    <message>
        <source>拉取</source>
        <translation>Fetch</translation>
    </message>
    <message>
        <source>用当前 Base URL 与 key 从服务端取真实可用的模型列表</source>
        <translation>Fetch the models the service really offers, with the current Base URL and key</translation>
    </message>
    <message>
        <source>模型</source>
        <translation>Models</translation>
    </message>
    <message>
        <source>显示 / 隐藏 API Key</source>
        <translation>Show / hide the API key</translation>
    </message>
    <message>
        <source>测试连接</source>
        <translation>Test connection</translation>
    </message>
    <message>
        <source>复制完整错误信息</source>
        <translation>Copy the whole error message</translation>
    </message>
    <message>
        <source>内容只发往你填的地址；API Key 存在本机密钥环，不进配置文件、不进数据库。</source>
        <translation>Content goes only to the address you entered; API keys stay in this computer&apos;s keyring, never in a settings file or the database.</translation>
    </message>
    <message>
        <source>开发版</source>
        <translation>Development build</translation>
    </message>
    <message>
        <source>内置动作不用试 —— 直接划词点它就行</source>
        <translation>Built-in actions need no trial — just select some text and click it</translation>
    </message>
    <message>
        <source>先填一段示例文本</source>
        <translation>Enter some sample text first</translation>
    </message>
    <message>
        <source>删除失败：</source>
        <translation>Could not remove: </translation>
    </message>
    <message>
        <source>密钥环写入失败：</source>
        <translation>Could not write to the keyring: </translation>
    </message>
    <message>
        <source>拉取模型需要先填 API Key —— /models 和聊天端点是同一套鉴权</source>
        <translation>Fetching models needs the API key first — /models uses the same authentication as the chat endpoint</translation>
    </message>
    <message>
        <source>正在拉取模型…</source>
        <translation>Fetching models…</translation>
    </message>
    <message>
        <source>先填 API Key</source>
        <translation>Enter the API key first</translation>
    </message>
    <message>
        <source>正在翻译测试文本…</source>
        <translation>Translating a test text…</translation>
    </message>
    <message>
        <source>正在连接…</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source>✅ 系统翻译可用（语言包已就绪）</source>
        <translation>✅ System translation works (language packs ready)</translation>
    </message>
    <message>
        <source>✅ 连接正常 · </source>
        <translation>✅ Connection works · </translation>
    </message>
    <message>
        <source>任务分配</source>
        <translation>Routing</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>Languages</translation>
    </message>
    <message>
        <source>快捷键</source>
        <translation>Shortcuts</translation>
    </message>
    <message>
        <source>划选动作</source>
        <translation>Selection actions</translation>
    </message>
    <message>
        <source>规则</source>
        <translation>Rules</translation>
    </message>
    <message>
        <source>禁用</source>
        <translation>Disabled apps</translation>
    </message>
    <message>
        <source>历史</source>
        <translation>History</translation>
    </message>
    <message>
        <source>外观</source>
        <translation>Appearance</translation>
    </message>
    <message>
        <source>通用</source>
        <translation>General</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>功能</source>
        <translation>Features</translation>
    </message>
    <message>
        <source>跟随默认</source>
        <translation>Follow the default</translation>
    </message>
    <message>
        <source>Qelt 设置</source>
        <translation>Qelt Settings</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>Follow the system</translation>
    </message>
    <message>
        <source>模型</source>
        <comment>the field of a service</comment>
        <translation>Model</translation>
    </message>
    <message>
        <source>截图翻译</source>
        <translation>Screenshot translation</translation>
    </message>
    <message>
        <source>剪贴板图片翻译</source>
        <translation>Clipboard image translation</translation>
    </message>
    <message>
        <source>输入框改写</source>
        <translation>Field rewrite</translation>
    </message>
    <message>
        <source>%1失败：%2</source>
        <translation>%1 failed: %2</translation>
    </message>
    <message>
        <source>失败：</source>
        <translation>Failed: </translation>
    </message>
    <message>
        <source>加载中…</source>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>换模型重翻</source>
        <translation>Another model</translation>
    </message>
    <message>
        <source>识别中…</source>
        <translation>Recognising…</translation>
    </message>
    <message>
        <source>截图翻译失败：%1</source>
        <translation>Screenshot translation failed: %1</translation>
    </message>
    <message>
        <source>剪贴板翻译失败：%1</source>
        <translation>Clipboard translation failed: %1</translation>
    </message>
    <message>
        <source>剪贴板里没有图片</source>
        <translation>There is no image on the clipboard</translation>
    </message>
    <message>
        <source>已复制，按 Ctrl+V 粘贴</source>
        <translation>Copied — press Ctrl+V to paste</translation>
    </message>
    <message>
        <source>这一段没截上：%1</source>
        <translation>This part was not captured: %1</translation>
    </message>
    <message>
        <source>划选改写</source>
        <translation>Selection rewrite</translation>
    </message>
    <message>
        <source>划选翻译</source>
        <translation>Selection translation</translation>
    </message>
    <message>
        <source>「%1」指定的是系统翻译，它只会翻译、看不懂自定义提示词。到设置 → 动作里换一个模型。</source>
        <translation>“%1” is set to use system translation, which only translates and cannot follow a custom prompt. Choose another model under Settings → Actions.</translation>
    </message>
    <message>
        <source>改写中…</source>
        <translation>Rewriting…</translation>
    </message>
    <message>
        <source>%1 改写输入框&#x3000;%2 截图翻译</source>
        <translation>%1 rewrite field   %2 screenshot translation</translation>
    </message>
    <message>
        <source>Qelt —— 缺少辅助功能权限</source>
        <translation>Qelt — accessibility permission missing</translation>
    </message>
    <message>
        <source>Qelt —— 已暂停</source>
        <translation>Qelt — paused</translation>
    </message>
    <message>
        <source>⚠️ 缺少辅助功能权限，核心功能不可用</source>
        <translation>⚠️ Accessibility permission missing; the core features are unavailable</translation>
    </message>
    <message>
        <source>⚠️ 还没配 API Key，改写不可用</source>
        <translation>⚠️ No API key yet; rewriting is unavailable</translation>
    </message>
    <message>
        <source>翻译剪贴板图片</source>
        <translation>Translate clipboard image</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>打开规则文件夹…</source>
        <translation>Open rules folder…</translation>
    </message>
    <message>
        <source>设置…</source>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>退出 Qelt</source>
        <translation>Quit Qelt</translation>
    </message>
    <message>
        <source>没能启动新的 Qelt，当前这个继续运行。</source>
        <translation>Could not start a new Qelt; this one keeps running.</translation>
    </message>
    <message>
        <source>不限制</source>
        <translation>No limit</translation>
    </message>
    <message>
        <source>1 天</source>
        <translation>1 day</translation>
    </message>
    <message>
        <source>%1 天</source>
        <translation>%1 days</translation>
    </message>
    <message>
        <source>无法创建文件夹 %1：%2</source>
        <translation>Cannot create the folder %1: %2</translation>
    </message>
    <message>
        <source>%1 不是一个文件夹（或是一个链接），不能放 Qelt 的锁</source>
        <translation>%1 is not a folder (or is a link); Qelt’s lock cannot go there</translation>
    </message>
    <message>
        <source>读不到 %1 的属性：%2</source>
        <translation>Cannot read the attributes of %1: %2</translation>
    </message>
    <message>
        <source>%1 属于另一个用户，不能放 Qelt 的锁</source>
        <translation>%1 belongs to another user; Qelt’s lock cannot go there</translation>
    </message>
    <message>
        <source>无法把 %1 设为只有自己可用：%2</source>
        <translation>Cannot make %1 private: %2</translation>
    </message>
    <message>
        <source>无法监听 %1：%2</source>
        <translation>Cannot listen on %1: %2</translation>
    </message>
    <message>
        <source>无法打开锁文件 %1：%2</source>
        <translation>Cannot open the lock file %1: %2</translation>
    </message>
    <message>
        <source>无法锁住 %1：%2</source>
        <translation>Cannot lock %1: %2</translation>
    </message>
    <message>
        <source>已有一个 Qelt 在运行，参数太长（%1 字节）交不过去</source>
        <translation>Qelt is already running; the arguments are too long to hand over (%1 bytes)</translation>
    </message>
    <message>
        <source>%1 属于另一个用户，参数没有交出去</source>
        <translation>%1 belongs to another user; the arguments were not handed over</translation>
    </message>
    <message>
        <source>已有一个 Qelt 在运行，但它 %1 秒内没有应答</source>
        <translation>Qelt is already running but did not answer within %1 s</translation>
    </message>
    <message>
        <source>⚠️ 读不到 API Key：%1</source>
        <translation>⚠️ Cannot read the API key: %1</translation>
    </message>
    <message>
        <source>正在改写…（按 Esc 取消）</source>
        <translation>Rewriting… (Esc to cancel)</translation>
    </message>
    <message>
        <source>按下快捷键…</source>
        <translation>Press a shortcut…</translation>
    </message>
    <message>
        <source>全局快捷键</source>
        <translation>Global shortcuts</translation>
    </message>
    <message>
        <source>改写输入框</source>
        <translation>Rewrite input field</translation>
    </message>
    <message>
        <source>焦点在输入框时按下，直接把中文草稿改写成目标语言并替换。不弹候选、不弹 diff。</source>
        <translation>Press it while an input field has the focus: the Chinese draft is rewritten into the target language and replaced. No candidates, no diff.</translation>
    </message>
    <message>
        <source>框选屏幕区域 → OCR → 对照原始截图、OCR 原文与译文；译文复制到剪贴板，只复制不写回。</source>
        <translation>Drag over a screen area → OCR → compare the screenshot, the recognised text and the translation; the translation is copied to the clipboard, never written back.</translation>
    </message>
    <message>
        <source>长按修饰键截图翻译</source>
        <translation>Hold a modifier to translate a screenshot</translation>
    </message>
    <message>
        <source>单手入口：按住选定的键约半秒直接进入框选，松开即取消（拖选中除外）。按到其他任何键或鼠标都会终止判定，不影响正常组合键。</source>
        <translation>One-handed: hold the chosen key for about half a second to start selecting an area; releasing it cancels (except while dragging). Any other key or a mouse button ends the check, so normal shortcuts are unaffected.</translation>
    </message>
    <message>
        <source>连按两次修饰键改写</source>
        <translation>Double-tap a modifier to rewrite</translation>
    </message>
    <message>
        <source>单手入口：快速按两下选定的键（300ms 内）直接改写输入框，等同于按改写快捷键。判定要等这个窗口，比快捷键略慢；按到其他键或鼠标都会作废。</source>
        <translation>One-handed: tap the chosen key twice quickly (within 300 ms) to rewrite the input field, the same as the rewrite shortcut. It waits out that window, so it is a little slower than the shortcut; any other key or a mouse button voids it.</translation>
    </message>
    <message>
        <source>恢复默认</source>
        <translation>Restore defaults</translation>
    </message>
    <message>
        <source>恢复默认快捷键</source>
        <translation>Restore defaults for every shortcut</translation>
    </message>
    <message>
        <source>快捷键状态</source>
        <translation>Shortcut status</translation>
    </message>
    <message>
        <source>点击键帽后按下新组合（须包含 Ctrl / Alt / Super 至少一个，Esc 取消）。被其他 App 占用的组合会注册失败并自动还原。默认组合避开了主流划词工具常用的 Alt+D / Alt+S / Alt+A，可以同时安装使用。</source>
        <translation>Click a key cap, then press the new combination (it must include Ctrl, Alt or Super; Esc cancels). A combination another app holds fails to register and is rolled back. The defaults avoid Alt+D / Alt+S / Alt+A, which popular selection tools use, so they can be installed side by side.</translation>
    </message>
    <message>
        <source>划选浮层</source>
        <translation>Selection overlay</translation>
    </message>
    <message>
        <source>选中文字后浮层出现在选区旁，两个按钮：翻译 / 改写。敲键盘、滚动或点击别处即取消。</source>
        <translation>After you select text the overlay appears beside the selection with two buttons: Translate / Rewrite. Typing, scrolling or clicking elsewhere dismisses it.</translation>
    </message>
    <message>
        <source>按下新的快捷键…</source>
        <translation>Press the new shortcut…</translation>
    </message>
    <message>
        <source>%1 已经绑给另一个动作了</source>
        <translation>%1 is already bound to the other action</translation>
    </message>
    <message>
        <source>已生效</source>
        <translation>In effect</translation>
    </message>
    <message>
        <source>系统翻译只会翻译、看不懂自定义提示词，所以不在这个列表里</source>
        <translation>System translation only translates and cannot follow custom prompts, so it is not listed</translation>
    </message>
    <message>
        <source>「任务分配」里给「%1」单独指定了服务</source>
        <translation>“%1” has its own service under “Routing”</translation>
    </message>
    <message>
        <source>跟随默认服务。改「%1」通道要去「任务分配」</source>
        <translation>Follows the default service. Change the “%1” channel under “Routing”</translation>
    </message>
    <message>
        <source>未配置</source>
        <translation>Not configured</translation>
    </message>
    <message>
        <source>Qelt 自带符号的名字。输入时会列出对得上的名字，选一个即可</source>
        <translation>The name of a symbol Qelt ships. Matching names are listed as you type; pick one</translation>
    </message>
    <message>
        <source>没有这个符号 —— 先按兜底图标显示</source>
        <translation>No such symbol — the fallback icon is shown for now</translation>
    </message>
    <message>
        <source>这个符号名字不存在，暂时用兜底图标</source>
        <translation>No symbol has this name; the fallback icon is used for now</translation>
    </message>
    <message>
        <source>胶囊已经满了，多出来的 %1 个收进了「更多」</source>
        <translation>The capsule is full; %1 more went into “More”</translation>
    </message>
    <message>
        <source>胶囊最多 %1 格，还剩 %2 格（已固定 %3 个）</source>
        <translation>The capsule has %1 slots, %2 left (%3 pinned)</translation>
    </message>
    <message>
        <source>改写</source>
        <translation>Rewrite</translation>
    </message>
    <message>
        <source>「%1」的组合注册失败（可能被其他 App 占用），已还原</source>
        <translation>The “%1” shortcut could not be registered (another app may hold it); restored</translation>
    </message>
    <message>
        <source>「%1」的组合注册失败（可能被其他 App 占用），原来的快捷键也没能恢复</source>
        <translation>The “%1” shortcut could not be registered (another app may hold it), and the previous shortcuts could not be restored either</translation>
    </message>
    <message>
        <source>%1 一个键两用：快按两下改写，按住不放截图翻译</source>
        <translation>%1 does both: tap twice to rewrite, hold to translate a screenshot</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>%1 pt</source>
        <translation>%1 pt</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>浮层预览</source>
        <translation>Overlay preview</translation>
    </message>
    <message>
        <source>按钮条</source>
        <translation>Buttons</translation>
    </message>
    <message>
        <source>结果文本</source>
        <translation>Result text</translation>
    </message>
    <message>
        <source>预览内容</source>
        <translation>Preview content</translation>
    </message>
    <message>
        <source>预览内容：%1</source>
        <translation>Preview content: %1</translation>
    </message>
    <message>
        <source>就是划词后真实显示的浮层 —— 把鼠标移上去可以看强调色的悬停高亮。</source>
        <translation>This is the overlay exactly as it shows after a selection — move the pointer over it to see the accent’s hover highlight.</translation>
    </message>
    <message>
        <source>浮层</source>
        <translation>Overlay</translation>
    </message>
    <message>
        <source>纸面</source>
        <translation>Paper</translation>
    </message>
    <message>
        <source>材质卡片</source>
        <translation>Material card</translation>
    </message>
    <message>
        <source>液态玻璃</source>
        <translation>Liquid glass</translation>
    </message>
    <message>
        <source>材质：%1</source>
        <translation>Material: %1</translation>
    </message>
    <message>
        <source>材质</source>
        <translation>Material</translation>
    </message>
    <message>
        <source>这个桌面没有液态玻璃材质，实际显示为材质卡片。</source>
        <translation>This desktop has no liquid glass material; it is drawn as the material card.</translation>
    </message>
    <message>
        <source>紧凑</source>
        <translation>Compact</translation>
    </message>
    <message>
        <source>标准</source>
        <translation>Regular</translation>
    </message>
    <message>
        <source>大</source>
        <translation>Large</translation>
    </message>
    <message>
        <source>弹出大小：%1</source>
        <translation>Popup size: %1</translation>
    </message>
    <message>
        <source>弹出大小</source>
        <translation>Popup size</translation>
    </message>
    <message>
        <source>纸面是不透明白底 + 大圆角的浮动窗（长译文读起来最稳，默认）；材质卡片与系统右键菜单同款、半透明；液态玻璃更通透，但在白底文档上偏淡。底色对划词后的按钮胶囊同样生效，圆角与工具条那些只作用于结果面板。</source>
        <translation>Paper is an opaque white floating window with large corners (steadiest for long translations; the default); the material card matches the system’s context menus and is translucent; liquid glass is clearer but faint over white documents. The background also applies to the button capsule after a selection; the corners and the toolbar apply only to the result panel.</translation>
    </message>
    <message>
        <source>强调色</source>
        <translation>Accent colour</translation>
    </message>
    <message>
        <source>划词浮层上那两个主按钮的图标颜色，悬停高亮也用它。结果面板顶部的工具图标保持中性，只在悬停时才染色。颜色随系统深浅模式自动调整。</source>
        <translation>The icon colour of the two main buttons of the selection overlay, also used for the hover highlight. The tool icons at the top of the result panel stay neutral and take the colour only on hover. Colours follow the system’s light and dark mode.</translation>
    </message>
    <message>
        <source>系统默认</source>
        <translation>System default</translation>
    </message>
    <message>
        <source>字体</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>字号减小</source>
        <translation>Smaller font size</translation>
    </message>
    <message>
        <source>字号增大</source>
        <translation>Larger font size</translation>
    </message>
    <message>
        <source>字号</source>
        <translation>Font size</translation>
    </message>
    <message>
        <source>紧</source>
        <translation>Tight</translation>
    </message>
    <message>
        <source>松</source>
        <translation>Loose</translation>
    </message>
    <message>
        <source>行间距</source>
        <translation>Line spacing</translation>
    </message>
    <message>
        <source>作用于浮层里显示的译文/结果。按钮条不受影响 —— 它只有图标。</source>
        <translation>Applies to translations and results shown in the overlay. The button bar is unaffected — it has icons only.</translation>
    </message>
    <message>
        <source>图标 %1 pt，按钮 %2×%3 pt</source>
        <translation>Icon %1 pt, button %2×%3 pt</translation>
    </message>
    <message>
        <source>输出语言</source>
        <translation>Output language</translation>
    </message>
    <message>
        <source>作用于：快捷键改写、划选浮层的「改写」。打中文草稿，发出去的就是这门语言；语气档规则照常生效。</source>
        <translation>Used by: the rewrite shortcut and “Rewrite” in the selection capsule. Draft in Chinese and what goes out is in this language; tone rules still apply.</translation>
    </message>
    <message>
        <source>默认翻译</source>
        <translation>Default translation</translation>
    </message>
    <message>
        <source>主要翻译为</source>
        <translation>Translate into</translation>
    </message>
    <message>
        <source>示例</source>
        <translation>Example</translation>
    </message>
    <message>
        <source>作用于：截图翻译、划选浮层的「翻译」。对 LLM 翻译与系统翻译都生效。</source>
        <translation>Used by: screenshot translation and “Translate” in the selection capsule. Applies to model and system translation alike.</translation>
    </message>
    <message>
        <source>自定义动作不吃这里的设置 —— 它们的语言由各自的提示词决定。</source>
        <translation>Custom actions ignore this setting — their prompts decide their language.</translation>
    </message>
    <message>
        <source>屏幕文字识别</source>
        <translation>On-screen text recognition</translation>
    </message>
    <message>
        <source>识别语言</source>
        <translation>Languages</translation>
    </message>
    <message>
        <source>作用于：截图翻译、以及划选取不到文字时的 OCR 兜底。它决定「能读出什么语言」，不决定译文是什么语言 —— 译文语言看上面的「默认翻译」。</source>
        <translation>Used by: screenshot translation, and the OCR fallback when a selection yields no text. It decides which languages can be read, not which language the translation is in — that is “Default translation” above.</translation>
    </message>
    <message>
        <source>勾几种就识别几遍再挑最好的那份，所以不用管顺序 —— 但只勾真正会遇到的语言，每多一种都要多花一两百毫秒。</source>
        <translation>Each checked language is one more recognition pass and the best result wins, so order doesn’t matter — but check only languages you really meet: each one adds a hundred or two milliseconds.</translation>
    </message>
    <message>
        <source>原文已经是%1时，翻译为</source>
        <translation>When the text is already in %1, translate into</translation>
    </message>
    <message>
        <source>未选</source>
        <translation>None</translation>
    </message>
    <message>
        <source>、</source>
        <comment>between two language names</comment>
        <translation>, </translation>
    </message>
    <message>
        <source>%1 等 %2 种</source>
        <translation>%2 languages: %1, …</translation>
    </message>
    <message>
        <source>现在试不了：模型服务还没准备好</source>
        <translation>Can’t try it now: the model service isn’t ready yet</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>数据库打不开，历史记录与术语表本次不可用：%1</source>
        <translation>The database cannot be opened; history and the glossary are off for this run: %1</translation>
    </message>
    <message>
        <source>服务</source>
        <translation>Services</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Images</translation>
    </message>
    <message>
        <source>应用程序</source>
        <translation>Applications</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>浮层上只有图标，这个名字用在悬停提示与结果面板标题</source>
        <translation>The capsule shows only the icon; this name is used in the hover hint and as the result panel’s title</translation>
    </message>
    <message>
        <source>可留空，只显示名字</source>
        <translation>Optional; without it only the name shows</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Hint</translation>
    </message>
    <message>
        <source>符号</source>
        <translation>Symbol</translation>
    </message>
    <message>
        <source>图片</source>
        <comment>an icon&apos;s source</comment>
        <translation>Image</translation>
    </message>
    <message>
        <source>图标来源</source>
        <translation>Icon source</translation>
    </message>
    <message>
        <source>换一张…</source>
        <translation>Choose Another…</translation>
    </message>
    <message>
        <source>PNG / JPEG / PDF，上限 512 KB。会统一转成 64×64 存在本机</source>
        <translation>PNG / JPEG / PDF, up to 512 KB. Converted to 64×64 and kept on this computer</translation>
    </message>
    <message>
        <source>跟随强调色</source>
        <translation>Use accent colour</translation>
    </message>
    <message>
        <source>单色图标要开，深浅模式下才都看得见；彩色 logo 要关，开了会被抹成一坨纯色</source>
        <translation>Turn on for single-colour icons so they show in light and dark mode; turn off for colour logos, which would become a solid blot</translation>
    </message>
    <message>
        <source>图标</source>
        <translation>Icon</translation>
    </message>
    <message>
        <source>提示词</source>
        <translation>Prompt</translation>
    </message>
    <message>
        <source>内置动作的提示词是调过的，不开放编辑。想要自己的写法就新建一个动作。</source>
        <translation>Built-in actions use tuned prompts that cannot be edited. For your own wording, create a new action.</translation>
    </message>
    <message>
        <source>可用占位符 %1：写了它，选中的文字就替换到那个位置；不写就作为单独一段发给模型。</source>
        <translation>Placeholder %1: where you write it, the selected text takes its place; without it the selection is sent to the model as a separate part.</translation>
    </message>
    <message>
        <source>自定义动作的结果只显示在浮层里，不会替换你选中的文字。</source>
        <translation>A custom action’s result shows only in the overlay; it never replaces the text you selected.</translation>
    </message>
    <message>
        <source>试一下</source>
        <translation>Try It</translation>
    </message>
    <message>
        <source>粘一段文字来试试这条动作…</source>
        <translation>Paste some text to try this action…</translation>
    </message>
    <message>
        <source>示例文本</source>
        <translation>Sample text</translation>
    </message>
    <message>
        <source>正在试…</source>
        <translation>Trying…</translation>
    </message>
    <message>
        <source>试运行结果</source>
        <translation>Trial result</translation>
    </message>
    <message>
        <source>结果在浮层里会按 Markdown 排版（标题、列表、代码块），这里只显示模型返回的原文。</source>
        <translation>In the overlay the result is laid out as Markdown (headings, lists, code blocks); here you see the model’s raw answer.</translation>
    </message>
    <message>
        <source>模型</source>
        <comment>the section of an action editor</comment>
        <translation>Model</translation>
    </message>
    <message>
        <source>前往「任务分配」</source>
        <translation>Go to “Routing”</translation>
    </message>
    <message>
        <source>当前模型</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>用默认服务</source>
        <translation>Use default service</translation>
    </message>
    <message>
        <source>用哪个模型</source>
        <translation>Model to use</translation>
    </message>
    <message>
        <source>内置方案的名字暂不开放修改。拖动可以调整它们在二级面板里的顺序。</source>
        <translation>Built-in profiles cannot be renamed yet. Drag them to change their order in the second-level panel.</translation>
    </message>
    <message>
        <source>出现在哪里</source>
        <translation>Where it appears</translation>
    </message>
    <message>
        <source>在「改写」的二级面板里显示</source>
        <translation>Show in the “Rewrite” panel</translation>
    </message>
    <message>
        <source>固定到一级，浮层上直接有一颗按钮</source>
        <translation>Pin to the capsule as a button of its own</translation>
    </message>
    <message>
        <source>两个位置各管各的。用得最多的方案可以只固定到一级，不必再占二级面板一格。</source>
        <translation>The two places are independent. Your most used profile can be pinned to the capsule without also taking a place in the panel.</translation>
    </message>
    <message>
        <source>内置方案的提示词是调过的，不开放编辑。其中的输出语言跟随「语言」页的设置。</source>
        <translation>Built-in profiles use tuned prompts that cannot be edited. Their output language follows the “Languages” pane.</translation>
    </message>
    <message>
        <source>语言与模型</source>
        <translation>Language and model</translation>
    </message>
    <message>
        <source>前往「语言」</source>
        <translation>Go to “Languages”</translation>
    </message>
    <message>
        <source>所有改写方案共用它</source>
        <translation>Shared by every rewrite profile</translation>
    </message>
    <message>
        <source>所有改写方案共用「改写」通道</source>
        <translation>Every rewrite profile uses the “Rewrite” channel</translation>
    </message>
    <message>
        <source>这两项不按方案单独设置 —— 上司、同事、LinkedIn 用的是同一个模型和同一门输出语言。</source>
        <translation>These two are not set per profile — “To a manager”, “To a colleague” and “LinkedIn” share one model and one output language.</translation>
    </message>
    <message>
        <source>选择模型</source>
        <translation>Choose a model</translation>
    </message>
    <message>
        <source>%1 条</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>禁用划选的 app</source>
        <translation>Apps where selections are ignored</translation>
    </message>
    <message>
        <source>还没有禁用任何 app</source>
        <translation>No apps disabled yet</translation>
    </message>
    <message>
        <source>Qelt 默认在所有 app 里响应划选；点 + 把不想被打扰的 app 加进名单</source>
        <translation>Qelt responds to selections in every app; press + to list the apps it should leave alone</translation>
    </message>
    <message>
        <source>添加 app…</source>
        <translation>Add app…</translation>
    </message>
    <message>
        <source>移除所选</source>
        <translation>Remove selected</translation>
    </message>
    <message>
        <source>名单里的 app 不再响应划选：不读选区、不模拟 Ctrl+C、不弹浮层。Alt+R 与 Alt+T 快捷键不受影响。</source>
        <translation>Listed apps no longer respond to selections: nothing is read, no Ctrl+C is simulated, no overlay appears. The Alt+R and Alt+T shortcuts still work.</translation>
    </message>
    <message>
        <source>选择要禁用划选的 app</source>
        <translation>Choose apps where selections are ignored</translation>
    </message>
    <message>
        <source>已授权</source>
        <translation>Granted</translation>
    </message>
    <message>
        <source>未授权</source>
        <translation>Not granted</translation>
    </message>
    <message>
        <source>启动</source>
        <translation>Startup</translation>
    </message>
    <message>
        <source>开机时自动启动</source>
        <translation>Start at login</translation>
    </message>
    <message>
        <source>已注册，但系统设置里的登录项开关是关的</source>
        <translation>Registered, but switched off in the desktop&apos;s startup settings</translation>
    </message>
    <message>
        <source>打开登录项…</source>
        <translation>Open startup items…</translation>
    </message>
    <message>
        <source>Qelt 常驻托盘，开机自启后不用每次手动打开。这个开关直接写桌面的自启动项（~/.config/autostart/qelt.desktop）—— 在桌面的「启动应用程序」设置里也看得到、关得掉。</source>
        <translation>Qelt lives in the tray; starting it at login saves opening it by hand. This switch writes the desktop&apos;s autostart entry (~/.config/autostart/qelt.desktop) — you can also see and turn it off in the desktop&apos;s startup applications settings.</translation>
    </message>
    <message>
        <source>界面语言</source>
        <translation>Interface language</translation>
    </message>
    <message>
        <source>重启 Qelt 后生效</source>
        <translation>Takes effect after Qelt restarts</translation>
    </message>
    <message>
        <source>立即重启</source>
        <translation>Restart now</translation>
    </message>
    <message>
        <source>只影响 Qelt 自己的界面文字，不影响翻译与改写的语言。</source>
        <translation>Changes only Qelt&apos;s own interface text, not the languages of translation and rewriting.</translation>
    </message>
    <message>
        <source>诊断</source>
        <translation>Diagnostics</translation>
    </message>
    <message>
        <source>把最近一次改写的原文与译文写进诊断文件</source>
        <translation>Write the last rewrite&apos;s source and result into the diagnostics files</translation>
    </message>
    <message>
        <source>在文件管理器中显示诊断文件…</source>
        <translation>Show diagnostics files in the file manager…</translation>
    </message>
    <message>
        <source>导出诊断包…</source>
        <translation>Export diagnostics bundle…</translation>
    </message>
    <message>
        <source>关掉后只记录耗时与路径，不写内容。这是本机唯一会落地明文正文的地方 —— 反馈问题时再打开。</source>
        <translation>When off, only timings and paths are recorded, never content. This is the only place on this computer where text is written in the clear — turn it on when reporting a problem.</translation>
    </message>
    <message>
        <source>诊断包 = 崩溃报告 + 运行状态，打成一个 zip。崩溃全程只落本机，永远不会自动上传。</source>
        <translation>The diagnostics bundle is the crash reports plus the run state, in one zip. Crash reports stay on this computer and are never uploaded automatically.</translation>
    </message>
    <message>
        <source>权限</source>
        <translation>Permissions</translation>
    </message>
    <message>
        <source>辅助功能</source>
        <translation>Accessibility</translation>
    </message>
    <message>
        <source>读写选区、合成 Ctrl+A/Ctrl+C/Ctrl+V。核心功能全靠它</source>
        <translation>Reads and writes selections, sends Ctrl+A/Ctrl+C/Ctrl+V. The core features depend on it</translation>
    </message>
    <message>
        <source>去系统设置授权…</source>
        <translation>Grant in settings…</translation>
    </message>
    <message>
        <source>屏幕录制</source>
        <translation>Screen recording</translation>
    </message>
    <message>
        <source>只有 Alt+T 截图翻译需要读屏幕。X11 下不用单独授权，随时可用</source>
        <translation>Only Alt+T screenshot translation reads the screen. On X11 it needs no separate permission and always works</translation>
    </message>
    <message>
        <source>设置开机启动失败：%1</source>
        <translation>Could not change start at login: %1</translation>
    </message>
    <message>
        <source>展开这条记录：%1</source>
        <translation>Open this entry: %1</translation>
    </message>
    <message>
        <source>原始截图</source>
        <translation>Original screenshot</translation>
    </message>
    <message>
        <source>请求</source>
        <translation>Request</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Response</translation>
    </message>
    <message>
        <source>复制返回内容</source>
        <translation>Copy response</translation>
    </message>
    <message>
        <source>记录翻译与改写历史</source>
        <translation>Keep a history of translations and rewrites</translation>
    </message>
    <message>
        <source>导出…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>清空…</source>
        <translation>Clear…</translation>
    </message>
    <message>
        <source>历史保存完整的请求与返回内容，全量保留、只存在本机数据库里，不出设备。导出为 JSON，可直接喂给 AI 分析你的表达习惯或生成术语表。埋点与它无关 —— 埋点从不记录原文。</source>
        <translation>The history keeps every request and response in full, only in the database on this computer; it never leaves the device. Export it as JSON to let an AI study your phrasing or build a glossary. Usage statistics have nothing to do with it — they never record text.</translation>
    </message>
    <message>
        <source>清空全部历史？</source>
        <translation>Clear the whole history?</translation>
    </message>
    <message>
        <source>清空后无法恢复。要留档先导出。</source>
        <translation>Clearing cannot be undone. Export first to keep a copy.</translation>
    </message>
    <message>
        <source>原图</source>
        <translation>Screenshots</translation>
    </message>
    <message>
        <source>同时保存截图翻译的原图</source>
        <translation>Also keep the screenshots of screenshot translations</translation>
    </message>
    <message>
        <source>保留时长</source>
        <translation>Keep for</translation>
    </message>
    <message>
        <source>占用上限</source>
        <translation>Size limit</translation>
    </message>
    <message>
        <source>删除截图…</source>
        <translation>Delete screenshots…</translation>
    </message>
    <message>
        <source>原图存的是未经压缩的原始截图，用来回头核对 OCR 认得对不对。默认开着、不按时间删，只有 2 GB 的容量兜底 —— 超出时先删过期的、再从最旧的删起。⚠️ 这是本机唯一会长期留下屏幕内容的地方；关掉开关只是不再存新的，已存的要在上面手动删。</source>
        <translation>Screenshots are kept uncompressed so you can check later what text recognition read. On by default, never deleted by age, with a 2 GB cap — beyond it the expired ones go first, then the oldest. ⚠️ This is the only place on this computer that keeps screen content for long; switching it off only stops new ones, delete the kept ones above.</translation>
    </message>
    <message>
        <source>删除全部已存截图？</source>
        <translation>Delete all kept screenshots?</translation>
    </message>
    <message>
        <source>只删图，历史的文字记录不受影响。删除后无法恢复。</source>
        <translation>Only the images go; the history&apos;s text stays. This cannot be undone.</translation>
    </message>
    <message>
        <source>记录</source>
        <translation>Entries</translation>
    </message>
    <message>
        <source>导出历史</source>
        <translation>Export history</translation>
    </message>
    <message>
        <source>导出失败：%1</source>
        <translation>Export failed: %1</translation>
    </message>
    <message>
        <source>历史数据库没能打开，记录暂时看不到。</source>
        <translation>The history database could not be opened; entries cannot be shown.</translation>
    </message>
    <message>
        <source>读取历史记录失败：%1</source>
        <translation>Could not read the history: %1</translation>
    </message>
    <message>
        <source>还没有记录 —— 划词翻译或用改写快捷键改写一次就有了。</source>
        <translation>No entries yet — translate a selection or rewrite with the shortcut once.</translation>
    </message>
    <message>
        <source>记录已暂停。</source>
        <translation>Recording is paused.</translation>
    </message>
    <message>
        <source>来自 %1</source>
        <translation>from %1</translation>
    </message>
    <message>
        <source>写回 %1</source>
        <translation>written back via %1</translation>
    </message>
    <message>
        <source>液态玻璃（系统不支持，实际为材质卡片）</source>
        <translation>Liquid glass (not supported here; shown as a material card)</translation>
    </message>
    <message>
        <source>版本</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>浮层材质</source>
        <translation>Overlay material</translation>
    </message>
    <message>
        <source>数据位置</source>
        <translation>Data location</translation>
    </message>
    <message>
        <source>Qelt 面向在英文工作环境里的中文母语者：用中文打草稿，发出去的是地道英文。</source>
        <translation>Qelt is for native Chinese speakers who work in English: draft in Chinese, send natural English.</translation>
    </message>
    <message>
        <source>请求直连你在「%1」页填的地址，不经任何第三方中转。</source>
        <translation>Requests go straight to the address you entered on the “%1” page, through no third party.</translation>
    </message>
    <message>
        <source>挑一张图片当图标</source>
        <translation>Choose a picture for the icon</translation>
    </message>
    <message>
        <source>内置</source>
        <translation>Built-in</translation>
    </message>
    <message>
        <source>显示 %1</source>
        <comment>the switch that shows an action in the capsule</comment>
        <translation>Show %1</translation>
    </message>
    <message>
        <source>选一个动作来编辑</source>
        <translation>Choose an action to edit</translation>
    </message>
    <message>
        <source>或者按 ＋ 新建一个：填个名字、写段提示词，它就会出现在划词浮层上</source>
        <translation>Or press ＋ to add one: give it a name and a prompt, and it appears on the selection overlay</translation>
    </message>
    <message>
        <source>新建动作</source>
        <translation>New action</translation>
    </message>
    <message>
        <source>最多 %1 个动作</source>
        <translation>At most %1 actions</translation>
    </message>
    <message>
        <source>新动作</source>
        <translation>New action</translation>
    </message>
    <message>
        <source>先选中一个动作</source>
        <translation>Select an action first</translation>
    </message>
    <message>
        <source>删除选中的动作</source>
        <translation>Delete the selected action</translation>
    </message>
    <message>
        <source>内置动作不能删除，可以关掉「显示」把它从浮层上收起</source>
        <translation>Built-in actions cannot be deleted; turn off “Show” to take one off the overlay</translation>
    </message>
    <message>
        <source>已显示 %1 个，浮层会变得比较宽 —— 建议只留 2–3 个常用的</source>
        <translation>%1 shown: the overlay gets wide. Keeping 2–3 you use often works best</translation>
    </message>
    <message>
        <source>鼠标停在这个图标上时显示：名字 —— 提示</source>
        <translation>Shown when the pointer rests on the icon: name — hint</translation>
    </message>
    <message>
        <source>悬停提示已关闭，填了也不会显示</source>
        <translation>Hover hints are off, so this will not show</translation>
    </message>
    <message>
        <source>这里管理选中文字后出现的按钮，不影响截图翻译和快捷键改写。</source>
        <translation>The buttons that appear after you select text. Screenshot translation and the rewrite shortcut are not affected.</translation>
    </message>
    <message>
        <source>鼠标悬停时显示文字提示</source>
        <translation>Show a text hint on hover</translation>
    </message>
    <message>
        <source>拖动可以排序，顺序就是浮层上的顺序</source>
        <translation>Drag to reorder; the order is the overlay’s order</translation>
    </message>
    <message>
        <source>规则决定改写用哪个语气档（对客户 / 对上级 / 对同事），以及哪些场景干脆不打扰。内置规则之外，放进这个文件夹的 YAML 会一起装载。</source>
        <translation>Rules decide which tone a rewrite uses (to a client / to a manager / to a colleague) and where Qelt stays out of the way. Besides the built-in rules, YAML files put in this folder are loaded too.</translation>
    </message>
    <message>
        <source>已装载</source>
        <translation>Loaded</translation>
    </message>
    <message>
        <source>读不到屏幕内容</source>
        <translation>Cannot read the screen</translation>
    </message>
    <message>
        <source>截图翻译要读屏幕内容，但这个桌面会话不让 Qelt 截屏。请在登录界面选择 X11（Xorg）会话，重新登录后再试。</source>
        <translation>Screenshot translation reads the screen, but this desktop session does not let Qelt capture it. Choose the X11 (Xorg) session on the login screen, log in again and try once more.</translation>
    </message>
    <message>
        <source>知道了</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Linux 上没有系统本地翻译：分给它的通道不会出结果，请改选一个模型服务。只做翻译 —— 分配给「改写」不会生效。</source>
        <translation>Linux has no on-device system translation: a channel given to it gets no result, so choose a model service instead. It only translates — assigning it to “Rewrite” has no effect.</translation>
    </message>
    <message>
        <source>设置页面</source>
        <translation>Settings pages</translation>
    </message>
    <message>
        <source>有规则文件没能装载（%1 个），详情见设置里的「规则」</source>
        <translation>Rule files that failed to load: %1 (details in Settings › Rules)</translation>
    </message>
    <message>
        <source>用法：qelt [选项]</source>
        <translation>Usage: qelt [option]</translation>
    </message>
    <message>
        <source>Qelt 在系统托盘里运行；它已在运行时，再次启动会把选项交给它，然后结束。</source>
        <translation>Qelt runs in the system tray; started again while it runs, it hands its option to the running Qelt and ends.</translation>
    </message>
    <message>
        <source>选项：</source>
        <translation>Options:</translation>
    </message>
    <message>
        <source>打开设置窗口</source>
        <translation>open the settings window</translation>
    </message>
    <message>
        <source>显示这段说明并结束，不启动 Qelt</source>
        <translation>print this text and end without starting Qelt</translation>
    </message>
    <message>
        <source>历史记录暂时写不进数据库，正在等待重试</source>
        <translation>History cannot be written to the database yet; retrying</translation>
    </message>
    <message>
        <source>图钉</source>
        <translation>Pin</translation>
    </message>
    <message>
        <source>实心图钉</source>
        <translation>Filled pin</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>立方体</source>
        <translation>Cube</translation>
    </message>
    <message>
        <source>取景框</source>
        <translation>Viewfinder</translation>
    </message>
    <message>
        <source>带加号的取景框</source>
        <translation>Viewfinder with plus</translation>
    </message>
    <message>
        <source>对勾</source>
        <translation>Check mark</translation>
    </message>
    <message>
        <source>圆圈对勾</source>
        <translation>Check in circle</translation>
    </message>
    <message>
        <source>实心圆圈对勾</source>
        <translation>Filled check in circle</translation>
    </message>
    <message>
        <source>叉号</source>
        <translation>Cross</translation>
    </message>
    <message>
        <source>顺时针箭头</source>
        <translation>Clockwise arrow</translation>
    </message>
    <message>
        <source>扬声器</source>
        <translation>Speaker</translation>
    </message>
    <message>
        <source>向右尖角</source>
        <translation>Chevron right</translation>
    </message>
    <message>
        <source>向左尖角</source>
        <translation>Chevron left</translation>
    </message>
    <message>
        <source>向下尖角</source>
        <translation>Chevron down</translation>
    </message>
    <message>
        <source>上下尖角</source>
        <translation>Chevrons up and down</translation>
    </message>
    <message>
        <source>魔杖与星光</source>
        <translation>Wand with sparkles</translation>
    </message>
    <message>
        <source>魔杖</source>
        <translation>Magic wand</translation>
    </message>
    <message>
        <source>星光</source>
        <translation>Sparkles</translation>
    </message>
    <message>
        <source>字典</source>
        <translation>Dictionary</translation>
    </message>
    <message>
        <source>向内收拢</source>
        <translation>Shrink</translation>
    </message>
    <message>
        <source>省略号</source>
        <translation>Ellipsis</translation>
    </message>
    <message>
        <source>名片</source>
        <translation>Contact card</translation>
    </message>
    <message>
        <source>两个人</source>
        <translation>Two people</translation>
    </message>
    <message>
        <source>公文包</source>
        <translation>Briefcase</translation>
    </message>
    <message>
        <source>信封</source>
        <translation>Envelope</translation>
    </message>
    <message>
        <source>对话气泡</source>
        <translation>Conversation</translation>
    </message>
    <message>
        <source>@ 符号</source>
        <translation>At sign</translation>
    </message>
    <message>
        <source>文字气泡</source>
        <translation>Text bubble</translation>
    </message>
    <message>
        <source>信息</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>实心警告</source>
        <translation>Filled warning</translation>
    </message>
    <message>
        <source>实心钥匙</source>
        <translation>Filled key</translation>
    </message>
    <message>
        <source>划掉的眼睛</source>
        <translation>Crossed-out eye</translation>
    </message>
    <message>
        <source>笔记本电脑</source>
        <translation>Laptop</translation>
    </message>
    <message>
        <source>锁</source>
        <translation>Lock</translation>
    </message>
    <message>
        <source>加号</source>
        <translation>Plus</translation>
    </message>
    <message>
        <source>减号</source>
        <translation>Minus</translation>
    </message>
    <message>
        <source>应用窗口</source>
        <translation>App window</translation>
    </message>
    <message>
        <source>方格</source>
        <translation>Grid</translation>
    </message>
    <message>
        <source>列表</source>
        <translation>List</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>分支</source>
        <translation>Branch</translation>
    </message>
    <message>
        <source>钥匙</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>眼睛</source>
        <translation>Eye</translation>
    </message>
    <message>
        <source>命令键</source>
        <translation>Command key</translation>
    </message>
    <message>
        <source>禁止</source>
        <translation>Prohibited</translation>
    </message>
    <message>
        <source>调色板</source>
        <translation>Palette</translation>
    </message>
    <message>
        <source>齿轮</source>
        <translation>Gear</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <comment>a permission and its state</comment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>API Key</source>
        <translation>API key</translation>
    </message>
    <message>
        <source>输出语言</source>
        <comment>a tone&apos;s row beside the model, under their section&apos;s title</comment>
        <translation>Language</translation>
    </message>
    <message>
        <source>不认识的选项“%1”；qelt --help 列出所有选项</source>
        <translation>Unknown option “%1”; qelt --help lists the options</translation>
    </message>
    <message>
        <source>Qelt 需要 X11 会话：没有设置 DISPLAY。</source>
        <translation>Qelt needs an X11 session: DISPLAY is not set.</translation>
    </message>
    <message>
        <source>Qelt 打不开 X11 显示“%1”：那里没有正在运行的 X11 会话，或它拒绝了连接。</source>
        <translation>Qelt cannot open the X11 display “%1”: no X11 session runs there, or it refused the connection.</translation>
    </message>
    <message numerus="yes">
        <source>共 %n 条</source>
        <translation>
            <numerusform>%n entry</numerusform>
            <numerusform>%n entries</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>共 %n 条，列表显示最近 %1 条（导出包含全部）</source>
        <translation>
            <numerusform>%n entry; the list shows the latest %1 (the export has all)</numerusform>
            <numerusform>%n entries; the list shows the latest %1 (the export has all)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已存 %n 张，占用 %1</source>
        <translation>
            <numerusform>%n screenshot kept, using %1</numerusform>
            <numerusform>%n screenshots kept, using %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>清空 %n 条记录</source>
        <translation>
            <numerusform>Clear %n entry</numerusform>
            <numerusform>Clear %n entries</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>删除 %n 张截图</source>
        <translation>
            <numerusform>Delete %n screenshot</numerusform>
            <numerusform>Delete %n screenshots</numerusform>
        </translation>
    </message>
    <message>
        <source>%1改为「%2」？</source>
        <translation>Change “%1” to %2?</translation>
    </message>
    <message numerus="yes">
        <source>已存的截图里有 %n 张超出新的限制，会马上删除；历史的文字记录不受影响。删除后无法恢复。</source>
        <translation>
            <numerusform>%n kept screenshot is beyond the new limit and will be deleted at once; the history&apos;s text stays. This cannot be undone.</numerusform>
            <numerusform>%n kept screenshots are beyond the new limit and will be deleted at once; the history&apos;s text stays. This cannot be undone.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已采集 %n 段 —— 滚动到下一屏，然后点「截下一段」</source>
        <translation>
            <numerusform>%n part captured — scroll to the next screen, then click “Capture the next part”</numerusform>
            <numerusform>%n parts captured — scroll to the next screen, then click “Capture the next part”</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 字符</source>
        <translation>
            <numerusform>%n char</numerusform>
            <numerusform>%n chars</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>✅ 取到 %n 个模型</source>
        <translation>
            <numerusform>✅ Found %n model</numerusform>
            <numerusform>✅ Found %n models</numerusform>
        </translation>
    </message>
</context>
</TS>
