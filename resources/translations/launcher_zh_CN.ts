<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>InstallerWindow</name>
    <message>
        <source>Waiting for Orlumo Depot to quit...</source>
        <translation>正在等待 Orlumo Depot 退出...</translation>
    </message>
    <message>
        <source>Waiting for an earlier installation to end...</source>
        <translation>正在等待之前的安装结束...</translation>
    </message>
    <message>
        <source>Installing...</source>
        <translation>正在安装...</translation>
    </message>
    <message>
        <source>Downloading installer...</source>
        <translation>正在下载安装程序...</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>正在下载...</translation>
    </message>
    <message>
        <source>Orlumo Depot</source>
        <translation>Orlumo Depot</translation>
    </message>
    <message>
        <source>The Orlumo Depot logo</source>
        <translation>Orlumo Depot 徽标</translation>
    </message>
    <message>
        <source>What the installer is doing</source>
        <translation>安装程序正在执行的操作</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>下载进度</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Stops the download and closes the installer</source>
        <translation>停止下载并关闭安装程序</translation>
    </message>
    <message>
        <source>Installing</source>
        <translation>正在安装</translation>
    </message>
    <message>
        <source>%1 downloaded</source>
        <translation>已下载 %1</translation>
    </message>
    <message>
        <source>%1 of %2 downloaded</source>
        <translation>已下载 %1，共 %2</translation>
    </message>
    <message>
        <source>Starting the download</source>
        <translation>正在开始下载</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Orlumo Depot is running and has to be closed before it can be updated.

Quit Orlumo Depot, then click %1.</source>
        <translation>Orlumo Depot 正在运行，必须先将其关闭才能更新。

请退出 Orlumo Depot，然后点按“%1”。</translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation>重试</translation>
    </message>
    <message>
        <source>Checks again whether Orlumo Depot has quit</source>
        <translation>再次检查 Orlumo Depot 是否已退出</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Leaves Orlumo Depot open and closes the installer without updating</source>
        <translation>保持 Orlumo Depot 打开，不更新并关闭安装程序</translation>
    </message>
    <message>
        <source>Orlumo Depot was not updated, because it stays open to finish a download.

Run the Orlumo Depot Launcher again when the download is complete.</source>
        <translation>Orlumo Depot 未更新，因为它需要保持打开以完成下载。

下载完成后，请再次运行 Orlumo Depot Launcher。</translation>
    </message>
    <message>
        <source>Unexpected server response.
Please contact %1.</source>
        <translation>服务器响应异常。
请联系 %1。</translation>
    </message>
    <message>
        <source>Failed to download the installer package.

%1</source>
        <translation>无法下载安装包。

%1</translation>
    </message>
    <message>
        <source>This version of %2 (v%1) is installed already.

Would you like to re-install it?</source>
        <translation>此版本的 %2 (v%1) 已安装。

要重新安装吗？</translation>
    </message>
    <message>
        <source>A newer version of %2 (v%1) is installed already.

Please uninstall it first and then launch this installer again.

Click &quot;%3&quot; button to install over the existing version (not safe).</source>
        <translation>已安装更新版本的 %2 (v%1)。

请先将其卸载，然后再次启动此安装程序。

点按“%3”按钮可覆盖安装现有版本（不安全）。</translation>
    </message>
    <message>
        <source>Force</source>
        <translation>强制</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>是</translation>
    </message>
    <message>
        <source>FORCE</source>
        <translation>强制</translation>
    </message>
    <message>
        <source>Installs this version again</source>
        <translation>重新安装此版本</translation>
    </message>
    <message>
        <source>Installs this version over the newer one, which is not safe</source>
        <translation>在较新版本上覆盖安装此版本（不安全）</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>否</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Keeps the installed copy and closes the installer</source>
        <translation>保留已安装的副本并关闭安装程序</translation>
    </message>
    <message>
        <source>Keeps the newer version and closes the installer</source>
        <translation>保留较新版本并关闭安装程序</translation>
    </message>
    <message>
        <source>Closes this message and the installer</source>
        <translation>关闭此消息和安装程序</translation>
    </message>
    <message>
        <source>Please click here to contact Orlumo support.</source>
        <translation>请点按此处联系 Orlumo 支持。</translation>
    </message>
    <message>
        <source>Unexpected error.&lt;br&gt;%1</source>
        <translation>意外错误。&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Unexpected server response.&lt;br&gt;%1</source>
        <translation>服务器响应异常。&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Unexpected error. The URL is empty</source>
        <translation>意外错误。URL 为空</translation>
    </message>
    <message>
        <source>Unexpected error. %1 is neither HTTPS nor plain HTTP with a SHA-256 checksum.</source>
        <translation>意外错误。%1 既不是 HTTPS，也不是带 SHA-256 校验和的普通 HTTP。</translation>
    </message>
    <message>
        <source>Unknown network error occurred (%1).</source>
        <translation>发生未知网络错误 (%1)。</translation>
    </message>
    <message>
        <source>The response of %1 is too large.</source>
        <translation>%1 的响应过大。</translation>
    </message>
    <message>
        <source>Download was cancelled.</source>
        <translation>下载已取消。</translation>
    </message>
    <message>
        <source>Failed to create %1 (%2).</source>
        <translation>无法创建 %1 (%2)。</translation>
    </message>
    <message>
        <source>I/O failure, %1 (%2)</source>
        <translation>I/O 错误，%1 (%2)</translation>
    </message>
    <message>
        <source>No internet connection.</source>
        <translation>没有互联网连接。</translation>
    </message>
    <message>
        <source>The downloaded file is corrupted. Re-downloading.</source>
        <translation>下载的文件已损坏。正在重新下载。</translation>
    </message>
    <message>
        <source>%1 is not available, please try again later.</source>
        <translation>%1 不可用，请稍后重试。</translation>
    </message>
    <message>
        <source>The proxy server %1 asks for a user name and password, which the launcher cannot give. Please ask your network administrator to let the launcher through, or use a network without this proxy.</source>
        <translation>代理服务器 %1 要求提供用户名和密码，而启动器无法提供。请让网络管理员放行启动器，或使用不经过此代理的网络。</translation>
    </message>
    <message>
        <source>Network error.
Please try again later.</source>
        <translation>网络错误。
请稍后重试。</translation>
    </message>
    <message>
        <source>Unexpected error. %1</source>
        <translation>意外错误。%1</translation>
    </message>
    <message>
        <source>Unexpected error, %1</source>
        <translation>意外错误，%1</translation>
    </message>
    <message>
        <source>The installer package changed on disk after it was verified, so nothing was installed.</source>
        <translation>安装包在验证后在磁盘上发生了变化，因此未安装任何内容。</translation>
    </message>
    <message>
        <source>The installer package is not signed with the expected Developer ID Installer certificate, so nothing was installed.</source>
        <translation>安装包未使用预期的 Developer ID Installer 证书签名，因此未安装任何内容。</translation>
    </message>
    <message>
        <source>The installer package at %1 comes over an unencrypted connection without a checksum, so it cannot be verified.</source>
        <translation>%1 处的安装包通过未加密且没有校验和的连接传输，因此无法验证。</translation>
    </message>
    <message>
        <source>Unsupported installer detected.</source>
        <translation>检测到不受支持的安装程序。</translation>
    </message>
    <message>
        <source>The installer package is a folder (a bundle-style package), which cannot be checked before it is installed, so it was not installed.</source>
        <translation>安装包是一个文件夹（捆绑包格式的安装包），无法在安装前检查，因此未安装。</translation>
    </message>
    <message>
        <source>The administrator password is required to do this.</source>
        <translation>执行此操作需要管理员密码。</translation>
    </message>
    <message>
        <source>Installation failed (error %1).&lt;br&gt;%2</source>
        <translation>安装失败（错误 %1）。&lt;br&gt;%2</translation>
    </message>
    <message>
        <source>Installation failed.&lt;br&gt;%1</source>
        <translation>安装失败。&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Uninstallation failed.&lt;br&gt;%1</source>
        <translation>卸载失败。&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Failed to open the installer package.&lt;br&gt;&lt;br&gt;%1</source>
        <translation>无法打开安装包。&lt;br&gt;&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Failed to unpack the installer package.&lt;br&gt;&lt;br&gt;%1</source>
        <translation>无法解压安装包。&lt;br&gt;&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>There is not enough free space on %1 to install Orlumo Depot: it needs %2 and %3 is free. Free some space, then run the Orlumo Depot Launcher again.</source>
        <translation>%1 上没有足够的可用空间来安装 Orlumo Depot：需要 %2，可用空间为 %3。请释放一些空间，然后再次运行 Orlumo Depot Launcher。</translation>
    </message>
    <message>
        <source>Unexpected error. %1 points to this computer, so it was not downloaded.</source>
        <translation>意外错误。%1 指向这台计算机，因此未下载。</translation>
    </message>
    <message>
        <source>The installer package was not found in the verified download, so nothing was installed.</source>
        <translation>在已验证的下载内容中未找到安装包，因此未安装任何内容。</translation>
    </message>
    <message>
        <source>Not a regular file</source>
        <translation>不是普通文件</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>设备上没有剩余空间</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>超出磁盘配额</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>权限不够</translation>
    </message>
    <message>
        <source>Operation not permitted</source>
        <translation>不允许的操作</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>只读文件系统</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>没有那个文件或文件夹</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>输入/输出错误</translation>
    </message>
    <message>
        <source>Too many levels of symbolic links</source>
        <translation>符号链接层数过多</translation>
    </message>
    <message>
        <source>No such device or address</source>
        <translation>没有那个设备或地址</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>是一个文件夹</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>不是文件夹</translation>
    </message>
    <message>
        <source>File exists</source>
        <translation>文件已存在</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>文件过大</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>文件名过长</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>打开的文件过多</translation>
    </message>
    <message>
        <source>Cannot allocate memory</source>
        <translation>无法分配内存</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>设备或资源忙</translation>
    </message>
    <message>
        <source>The extraction was cancelled.</source>
        <translation>解压已取消。</translation>
    </message>
    <message>
        <source>I/O error (%1)</source>
        <translation>I/O 错误 (%1)</translation>
    </message>
    <message>
        <source>The directory %1 is not accessible.</source>
        <translation>无法访问文件夹 %1。</translation>
    </message>
    <message>
        <source>The archive has more than %1 entries.</source>
        <translation>归档中的条目超过 %1 个。</translation>
    </message>
    <message>
        <source>Error code 1.</source>
        <translation>错误代码 1。</translation>
    </message>
    <message>
        <source>Error code 2.</source>
        <translation>错误代码 2。</translation>
    </message>
    <message>
        <source>Error code 3 (%1).</source>
        <translation>错误代码 3 (%1)。</translation>
    </message>
    <message>
        <source>Error code 4 (%1).</source>
        <translation>错误代码 4 (%1)。</translation>
    </message>
    <message>
        <source>Error code 5 (%1).</source>
        <translation>错误代码 5 (%1)。</translation>
    </message>
    <message>
        <source>Error code 6.</source>
        <translation>错误代码 6。</translation>
    </message>
    <message>
        <source>Error code 7 (%1)</source>
        <translation>错误代码 7 (%1)</translation>
    </message>
    <message>
        <source>Failed to download the installer package.&lt;br&gt;&lt;br&gt;Unrecognized contents.</source>
        <translation>无法下载安装包。&lt;br&gt;&lt;br&gt;无法识别的内容。</translation>
    </message>
    <message>
        <source>Installation failed: the system&apos;s scripting service did not run the installer.&lt;br&gt;%1</source>
        <translation>安装失败：系统的脚本服务未运行安装程序。&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>An earlier installation of Orlumo Depot is still running. Wait until it has ended, then run the Orlumo Depot Launcher again.</source>
        <translation>Orlumo Depot 之前的安装仍在运行。请等待其结束，然后再次运行 Orlumo Depot Launcher。</translation>
    </message>
    <message>
        <source>Unexpected error, timed out mounting %1</source>
        <translation>意外错误，装载 %1 超时</translation>
    </message>
    <message>
        <source>Unexpected error, couldn&apos;t mount %1</source>
        <translation>意外错误，无法装载 %1</translation>
    </message>
    <message>
        <source>The installer file is corrupted %1</source>
        <translation>安装文件已损坏：%1</translation>
    </message>
    <message>
        <source>The installer file has unsupported format %1</source>
        <translation>安装文件的格式不受支持：%1</translation>
    </message>
</context>
</TS>
