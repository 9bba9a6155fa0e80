<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>InstallerWindow</name>
    <message>
        <source>Waiting for Orlumo Depot to quit...</source>
        <translation>Orlumo Depot の終了を待っています...</translation>
    </message>
    <message>
        <source>Waiting for an earlier installation to end...</source>
        <translation>以前のインストールの終了を待っています...</translation>
    </message>
    <message>
        <source>Installing...</source>
        <translation>インストールしています...</translation>
    </message>
    <message>
        <source>Downloading installer...</source>
        <translation>インストーラをダウンロードしています...</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>ダウンロードしています...</translation>
    </message>
    <message>
        <source>Orlumo Depot</source>
        <translation>Orlumo Depot</translation>
    </message>
    <message>
        <source>The Orlumo Depot logo</source>
        <translation>Orlumo Depot のロゴ</translation>
    </message>
    <message>
        <source>What the installer is doing</source>
        <translation>インストーラの現在の処理</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>ダウンロードの進行状況</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Stops the download and closes the installer</source>
        <translation>ダウンロードを中止してインストーラを閉じます</translation>
    </message>
    <message>
        <source>Installing</source>
        <translation>インストール中</translation>
    </message>
    <message>
        <source>%1 downloaded</source>
        <translation>%1 をダウンロード済み</translation>
    </message>
    <message>
        <source>%1 of %2 downloaded</source>
        <translation>%2 のうち %1 をダウンロード済み</translation>
    </message>
    <message>
        <source>Starting the download</source>
        <translation>ダウンロードを開始しています</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Orlumo Depot is running and has to be closed before it can be updated.

Quit Orlumo Depot, then click %1.</source>
        <translation>Orlumo Depot が実行中です。アップデートする前に終了する必要があります。

Orlumo Depot を終了してから、%1 をクリックしてください。</translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation>再試行</translation>
    </message>
    <message>
        <source>Checks again whether Orlumo Depot has quit</source>
        <translation>Orlumo Depot が終了したかどうかをもう一度確認します</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Leaves Orlumo Depot open and closes the installer without updating</source>
        <translation>Orlumo Depot を開いたまま、アップデートせずにインストーラを閉じます</translation>
    </message>
    <message>
        <source>Orlumo Depot was not updated, because it stays open to finish a download.

Run the Orlumo Depot Launcher again when the download is complete.</source>
        <translation>Orlumo Depot はダウンロードを完了するために開いたままのため、アップデートされませんでした。

ダウンロードが完了したら、Orlumo Depot Launcher をもう一度実行してください。</translation>
    </message>
    <message>
        <source>Unexpected server response.
Please contact %1.</source>
        <translation>サーバーから予期しない応答がありました。
%1 にお問い合わせください。</translation>
    </message>
    <message>
        <source>Failed to download the installer package.

%1</source>
        <translation>インストーラパッケージをダウンロードできませんでした。

%1</translation>
    </message>
    <message>
        <source>This version of %2 (v%1) is installed already.

Would you like to re-install it?</source>
        <translation>このバージョンの %2 (v%1) はすでにインストールされています。

再インストールしますか?</translation>
    </message>
    <message>
        <source>A newer version of %2 (v%1) is installed already.

Please uninstall it first and then launch this installer again.

Click &quot;%3&quot; button to install over the existing version (not safe).</source>
        <translation>より新しいバージョンの %2 (v%1) がすでにインストールされています。

先にアンインストールしてから、このインストーラをもう一度起動してください。

既存のバージョンに上書きインストールするには「%3」ボタンをクリックしてください (安全ではありません)。</translation>
    </message>
    <message>
        <source>Force</source>
        <translation>強制</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>はい</translation>
    </message>
    <message>
        <source>FORCE</source>
        <translation>強制</translation>
    </message>
    <message>
        <source>Installs this version again</source>
        <translation>このバージョンを再インストールします</translation>
    </message>
    <message>
        <source>Installs this version over the newer one, which is not safe</source>
        <translation>新しいバージョンにこのバージョンを上書きインストールします (安全ではありません)</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>いいえ</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Keeps the installed copy and closes the installer</source>
        <translation>インストール済みのコピーを残してインストーラを閉じます</translation>
    </message>
    <message>
        <source>Keeps the newer version and closes the installer</source>
        <translation>新しいバージョンを残してインストーラを閉じます</translation>
    </message>
    <message>
        <source>Closes this message and the installer</source>
        <translation>このメッセージとインストーラを閉じます</translation>
    </message>
    <message>
        <source>Please click here to contact Orlumo support.</source>
        <translation>Orlumo サポートへのお問い合わせはこちらをクリックしてください。</translation>
    </message>
    <message>
        <source>Unexpected error.&lt;br&gt;%1</source>
        <translation>予期しないエラーが発生しました。&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Unexpected server response.&lt;br&gt;%1</source>
        <translation>サーバーから予期しない応答がありました。&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Unexpected error. The URL is empty</source>
        <translation>予期しないエラーです。URL が空です</translation>
    </message>
    <message>
        <source>Unexpected error. %1 is neither HTTPS nor plain HTTP with a SHA-256 checksum.</source>
        <translation>予期しないエラーです。%1 は HTTPS でも、SHA-256 チェックサム付きの HTTP でもありません。</translation>
    </message>
    <message>
        <source>Unknown network error occurred (%1).</source>
        <translation>不明なネットワークエラーが発生しました (%1)。</translation>
    </message>
    <message>
        <source>The response of %1 is too large.</source>
        <translation>%1 からの応答が大きすぎます。</translation>
    </message>
    <message>
        <source>Download was cancelled.</source>
        <translation>ダウンロードはキャンセルされました。</translation>
    </message>
    <message>
        <source>Failed to create %1 (%2).</source>
        <translation>%1 を作成できませんでした (%2)。</translation>
    </message>
    <message>
        <source>I/O failure, %1 (%2)</source>
        <translation>入出力エラー、%1 (%2)</translation>
    </message>
    <message>
        <source>No internet connection.</source>
        <translation>インターネットに接続されていません。</translation>
    </message>
    <message>
        <source>The downloaded file is corrupted. Re-downloading.</source>
        <translation>ダウンロードしたファイルが破損しています。再ダウンロードします。</translation>
    </message>
    <message>
        <source>%1 is not available, please try again later.</source>
        <translation>%1 を利用できません。後でもう一度お試しください。</translation>
    </message>
    <message>
        <source>The proxy server %1 asks for a user name and password, which the launcher cannot give. Please ask your network administrator to let the launcher through, or use a network without this proxy.</source>
        <translation>プロキシサーバー %1 がユーザー名とパスワードを要求していますが、ランチャーはこれを提供できません。ネットワーク管理者にランチャーの通信を許可するよう依頼するか、このプロキシを使用しないネットワークを使用してください。</translation>
    </message>
    <message>
        <source>Network error.
Please try again later.</source>
        <translation>ネットワークエラーです。
後でもう一度お試しください。</translation>
    </message>
    <message>
        <source>Unexpected error. %1</source>
        <translation>予期しないエラーです。%1</translation>
    </message>
    <message>
        <source>Unexpected error, %1</source>
        <translation>予期しないエラー、%1</translation>
    </message>
    <message>
        <source>The installer package changed on disk after it was verified, so nothing was installed.</source>
        <translation>インストーラパッケージが検証後にディスク上で変更されたため、何もインストールされませんでした。</translation>
    </message>
    <message>
        <source>The installer package is not signed with the expected Developer ID Installer certificate, so nothing was installed.</source>
        <translation>インストーラパッケージが想定された Developer ID Installer 証明書で署名されていないため、何もインストールされませんでした。</translation>
    </message>
    <message>
        <source>The installer package at %1 comes over an unencrypted connection without a checksum, so it cannot be verified.</source>
        <translation>%1 のインストーラパッケージはチェックサムのない暗号化されていない接続で届くため、検証できません。</translation>
    </message>
    <message>
        <source>Unsupported installer detected.</source>
        <translation>サポートされていないインストーラが検出されました。</translation>
    </message>
    <message>
        <source>The installer package is a folder (a bundle-style package), which cannot be checked before it is installed, so it was not installed.</source>
        <translation>インストーラパッケージがフォルダ (バンドル形式のパッケージ) のため、インストール前に検査できず、インストールされませんでした。</translation>
    </message>
    <message>
        <source>The administrator password is required to do this.</source>
        <translation>この操作には管理者パスワードが必要です。</translation>
    </message>
    <message>
        <source>Installation failed (error %1).&lt;br&gt;%2</source>
        <translation>インストールに失敗しました (エラー %1)。&lt;br&gt;%2</translation>
    </message>
    <message>
        <source>Installation failed.&lt;br&gt;%1</source>
        <translation>インストールに失敗しました。&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Uninstallation failed.&lt;br&gt;%1</source>
        <translation>アンインストールに失敗しました。&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Failed to open the installer package.&lt;br&gt;&lt;br&gt;%1</source>
        <translation>インストーラパッケージを開けませんでした。&lt;br&gt;&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Failed to unpack the installer package.&lt;br&gt;&lt;br&gt;%1</source>
        <translation>インストーラパッケージを展開できませんでした。&lt;br&gt;&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>There is not enough free space on %1 to install Orlumo Depot: it needs %2 and %3 is free. Free some space, then run the Orlumo Depot Launcher again.</source>
        <translation>%1 に Orlumo Depot をインストールするための空き容量が足りません。必要な容量は %2 で、空き容量は %3 です。空き容量を増やしてから、Orlumo Depot Launcher をもう一度実行してください。</translation>
    </message>
    <message>
        <source>Unexpected error. %1 points to this computer, so it was not downloaded.</source>
        <translation>予期しないエラーです。%1 はこのコンピュータを指しているため、ダウンロードされませんでした。</translation>
    </message>
    <message>
        <source>The installer package was not found in the verified download, so nothing was installed.</source>
        <translation>検証済みのダウンロードにインストーラパッケージが見つからなかったため、何もインストールされませんでした。</translation>
    </message>
    <message>
        <source>Not a regular file</source>
        <translation>通常のファイルではありません</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>デバイスに空き領域がありません</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>ディスククォータを超えました</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>アクセス権がありません</translation>
    </message>
    <message>
        <source>Operation not permitted</source>
        <translation>この操作は許可されていません</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>読み出し専用のファイルシステムです</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>ファイルまたはフォルダがありません</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>入出力エラー</translation>
    </message>
    <message>
        <source>Too many levels of symbolic links</source>
        <translation>シンボリックリンクの階層が多すぎます</translation>
    </message>
    <message>
        <source>No such device or address</source>
        <translation>デバイスまたはアドレスがありません</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>フォルダです</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>フォルダではありません</translation>
    </message>
    <message>
        <source>File exists</source>
        <translation>ファイルがすでに存在します</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>ファイルが大きすぎます</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>ファイル名が長すぎます</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>開いているファイルが多すぎます</translation>
    </message>
    <message>
        <source>Cannot allocate memory</source>
        <translation>メモリを確保できません</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>デバイスまたはリソースが使用中です</translation>
    </message>
    <message>
        <source>The extraction was cancelled.</source>
        <translation>展開はキャンセルされました。</translation>
    </message>
    <message>
        <source>I/O error (%1)</source>
        <translation>入出力エラー (%1)</translation>
    </message>
    <message>
        <source>The directory %1 is not accessible.</source>
        <translation>フォルダ %1 にアクセスできません。</translation>
    </message>
    <message>
        <source>The archive has more than %1 entries.</source>
        <translation>アーカイブの項目が %1 個を超えています。</translation>
    </message>
    <message>
        <source>Error code 1.</source>
        <translation>エラーコード 1。</translation>
    </message>
    <message>
        <source>Error code 2.</source>
        <translation>エラーコード 2。</translation>
    </message>
    <message>
        <source>Error code 3 (%1).</source>
        <translation>エラーコード 3 (%1)。</translation>
    </message>
    <message>
        <source>Error code 4 (%1).</source>
        <translation>エラーコード 4 (%1)。</translation>
    </message>
    <message>
        <source>Error code 5 (%1).</source>
        <translation>エラーコード 5 (%1)。</translation>
    </message>
    <message>
        <source>Error code 6.</source>
        <translation>エラーコード 6。</translation>
    </message>
    <message>
        <source>Error code 7 (%1)</source>
        <translation>エラーコード 7 (%1)</translation>
    </message>
    <message>
        <source>Failed to download the installer package.&lt;br&gt;&lt;br&gt;Unrecognized contents.</source>
        <translation>インストーラパッケージをダウンロードできませんでした。&lt;br&gt;&lt;br&gt;内容を認識できません。</translation>
    </message>
    <message>
        <source>Installation failed: the system&apos;s scripting service did not run the installer.&lt;br&gt;%1</source>
        <translation>インストールに失敗しました: システムのスクリプトサービスがインストーラを実行しませんでした。&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>An earlier installation of Orlumo Depot is still running. Wait until it has ended, then run the Orlumo Depot Launcher again.</source>
        <translation>Orlumo Depot の以前のインストールがまだ実行中です。終了するまで待ってから、Orlumo Depot Launcher をもう一度実行してください。</translation>
    </message>
    <message>
        <source>Unexpected error, timed out mounting %1</source>
        <translation>予期しないエラー、%1 のマウントがタイムアウトしました</translation>
    </message>
    <message>
        <source>Unexpected error, couldn&apos;t mount %1</source>
        <translation>予期しないエラー、%1 をマウントできませんでした</translation>
    </message>
    <message>
        <source>The installer file is corrupted %1</source>
        <translation>インストーラファイルが破損しています: %1</translation>
    </message>
    <message>
        <source>The installer file has unsupported format %1</source>
        <translation>インストーラファイルの形式はサポートされていません: %1</translation>
    </message>
</context>
</TS>
