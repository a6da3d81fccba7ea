<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>QeltLLM</name>
    <message>
        <source>请求体构造失败</source>
        <translation>Could not build the request body</translation>
    </message>
    <message>
        <source>Base URL 里没有主机名，请填写完整的地址</source>
        <translation>The Base URL has no host name; enter the full address</translation>
    </message>
    <message>
        <source>系统密钥环已锁定，先解锁再试（%1）</source>
        <translation>The system keyring is locked; unlock it and try again (%1)</translation>
    </message>
    <message>
        <source>连不上系统密钥环（Secret Service）（%1）</source>
        <translation>Cannot reach the system keyring (Secret Service) (%1)</translation>
    </message>
    <message>
        <source>系统密钥环里没有默认的密钥集（%1）</source>
        <translation>The system keyring has no default collection (%1)</translation>
    </message>
    <message>
        <source>密钥环操作失败（%1）</source>
        <translation>Keyring operation failed (%1)</translation>
    </message>
    <message>
        <source>被拒绝（403）</source>
        <translation>Access denied (403)</translation>
    </message>
    <message>
        <source>鉴权失败（401）</source>
        <translation>Authentication failed (401)</translation>
    </message>
    <message>
        <source>%1，检查 API Key 与 Base URL</source>
        <translation>%1; check the API key and the Base URL</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>被限流了，稍后重试</source>
        <translation>Rate limited; try again later</translation>
    </message>
    <message>
        <source>服务端错误（%1）</source>
        <translation>Server error (%1)</translation>
    </message>
    <message>
        <source>服务端错误（%1）：%2</source>
        <translation>Server error (%1): %2</translation>
    </message>
    <message>
        <source>网络不通：%1</source>
        <translation>Network error: %1</translation>
    </message>
    <message>
        <source>响应解析失败：%1</source>
        <translation>Could not parse the response: %1</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>还没填 API Key</source>
        <translation>No API key entered yet</translation>
    </message>
    <message>
        <source>回复里没有模型的事件流，检查 Base URL</source>
        <translation>The reply has no event stream from the model; check the Base URL</translation>
    </message>
    <message>
        <source>请求超时。</source>
        <translation>The request timed out.</translation>
    </message>
    <message>
        <source>连接在回复结束前断开了</source>
        <translation>The connection closed before the reply was complete</translation>
    </message>
    <message>
        <source>模型列表不是 JSON 对象</source>
        <translation>The model list is not a JSON object</translation>
    </message>
    <message>
        <source>认不出模型列表的格式</source>
        <translation>Unrecognized model list format</translation>
    </message>
    <message>
        <source>模型列表是空的</source>
        <translation>The model list is empty</translation>
    </message>
    <message>
        <source>系统翻译没有模型列表</source>
        <translation>System translation has no model list</translation>
    </message>
    <message>
        <source>非 HTTP 响应</source>
        <translation>Not an HTTP response</translation>
    </message>
    <message>
        <source>OpenAI 兼容</source>
        <translation>OpenAI-compatible</translation>
    </message>
    <message>
        <source>系统翻译</source>
        <translation>System translation</translation>
    </message>
    <message>
        <source>鉴权头 Authorization: Bearer · 端点 {base}/chat/completions</source>
        <translation>Auth header Authorization: Bearer · endpoint {base}/chat/completions</translation>
    </message>
    <message>
        <source>鉴权头 x-api-key · 端点 {base}/messages</source>
        <translation>Auth header x-api-key · endpoint {base}/messages</translation>
    </message>
    <message>
        <source>Grok（xAI）</source>
        <translation>Grok (xAI)</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>改写</source>
        <translation>Rewrite</translation>
    </message>
    <message>
        <source>翻译</source>
        <translation>Translate</translation>
    </message>
    <message>
        <source>截图翻译</source>
        <translation>Screenshot translation</translation>
    </message>
    <message>
        <source>快捷键输入框改写、划选后点「改写」</source>
        <translation>Input-box rewrite by shortcut, and “Rewrite” after selecting text</translation>
    </message>
    <message>
        <source>划选后点「翻译」</source>
        <translation>“Translate” after selecting text</translation>
    </message>
    <message>
        <source>快捷键框选屏幕后 OCR 翻译</source>
        <translation>OCR translation of a screen area selected by shortcut</translation>
    </message>
    <message>
        <source>服务配置无法编码，没有保存</source>
        <translation>The service settings could not be encoded and were not saved</translation>
    </message>
    <message>
        <source>服务端出错：%1</source>
        <translation>The service failed: %1</translation>
    </message>
    <message>
        <source>服务端出错</source>
        <translation>The service failed</translation>
    </message>
    <message>
        <source>连接被拒绝，这个地址上没有服务在运行</source>
        <translation>Connection refused: no service runs at this address</translation>
    </message>
    <message>
        <source>找不到主机，检查 Base URL 里的主机名</source>
        <translation>Host not found: check the host name in the Base URL</translation>
    </message>
    <message>
        <source>连接超时</source>
        <translation>Connection timed out</translation>
    </message>
    <message>
        <source>安全连接（TLS）建立失败</source>
        <translation>The secure connection (TLS) failed</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>系统翻译不可用（Linux 上没有本地翻译，请给翻译通道选一个模型服务）</source>
        <translation>System translation is unavailable (Linux has no on-device translator; choose a model service for the translate channel)</translation>
    </message>
    <message>
        <source>系统本地翻译，不发任何网络请求，无需 API Key（Linux 上没有）</source>
        <translation>The system’s on-device translation: sends no network requests, needs no API key (not available on Linux)</translation>
    </message>
</context>
</TS>
