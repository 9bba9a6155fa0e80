<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko">
<context>
    <name>InstallerWindow</name>
    <message>
        <source>Waiting for Orlumo Depot to quit...</source>
        <translation>Orlumo Depot 종료를 기다리는 중...</translation>
    </message>
    <message>
        <source>Waiting for an earlier installation to end...</source>
        <translation>이전 설치가 끝나기를 기다리는 중...</translation>
    </message>
    <message>
        <source>Installing...</source>
        <translation>설치하는 중...</translation>
    </message>
    <message>
        <source>Downloading installer...</source>
        <translation>설치 프로그램을 다운로드하는 중...</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>다운로드하는 중...</translation>
    </message>
    <message>
        <source>Orlumo Depot</source>
        <translation>Orlumo Depot</translation>
    </message>
    <message>
        <source>The Orlumo Depot logo</source>
        <translation>Orlumo Depot 로고</translation>
    </message>
    <message>
        <source>What the installer is doing</source>
        <translation>설치 프로그램이 하고 있는 작업</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>다운로드 진행률</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Stops the download and closes the installer</source>
        <translation>다운로드를 중지하고 설치 프로그램을 닫습니다</translation>
    </message>
    <message>
        <source>Installing</source>
        <translation>설치 중</translation>
    </message>
    <message>
        <source>%1 downloaded</source>
        <translation>%1 다운로드됨</translation>
    </message>
    <message>
        <source>%1 of %2 downloaded</source>
        <translation>%2 중 %1 다운로드됨</translation>
    </message>
    <message>
        <source>Starting the download</source>
        <translation>다운로드를 시작하는 중</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Orlumo Depot is running and has to be closed before it can be updated.

Quit Orlumo Depot, then click %1.</source>
        <translation>Orlumo Depot이 실행 중입니다. 업데이트하려면 먼저 닫아야 합니다.

Orlumo Depot을 종료한 다음 %1을(를) 클릭하십시오.</translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation>다시 시도</translation>
    </message>
    <message>
        <source>Checks again whether Orlumo Depot has quit</source>
        <translation>Orlumo Depot이 종료되었는지 다시 확인합니다</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Leaves Orlumo Depot open and closes the installer without updating</source>
        <translation>Orlumo Depot을 열어 둔 채 업데이트하지 않고 설치 프로그램을 닫습니다</translation>
    </message>
    <message>
        <source>Orlumo Depot was not updated, because it stays open to finish a download.

Run the Orlumo Depot Launcher again when the download is complete.</source>
        <translation>Orlumo Depot이 다운로드를 완료하기 위해 열려 있으므로 업데이트되지 않았습니다.

다운로드가 완료되면 Orlumo Depot Launcher를 다시 실행하십시오.</translation>
    </message>
    <message>
        <source>Unexpected server response.
Please contact %1.</source>
        <translation>서버에서 예기치 않은 응답을 받았습니다.
%1(으)로 문의하십시오.</translation>
    </message>
    <message>
        <source>Failed to download the installer package.

%1</source>
        <translation>설치 패키지를 다운로드하지 못했습니다.

%1</translation>
    </message>
    <message>
        <source>This version of %2 (v%1) is installed already.

Would you like to re-install it?</source>
        <translation>이 버전의 %2(v%1)이(가) 이미 설치되어 있습니다.

다시 설치하시겠습니까?</translation>
    </message>
    <message>
        <source>A newer version of %2 (v%1) is installed already.

Please uninstall it first and then launch this installer again.

Click &quot;%3&quot; button to install over the existing version (not safe).</source>
        <translation>더 최신 버전의 %2(v%1)이(가) 이미 설치되어 있습니다.

먼저 제거한 다음 이 설치 프로그램을 다시 실행하십시오.

기존 버전 위에 설치하려면 &quot;%3&quot; 버튼을 클릭하십시오(안전하지 않음).</translation>
    </message>
    <message>
        <source>Force</source>
        <translation>강제</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>예</translation>
    </message>
    <message>
        <source>FORCE</source>
        <translation>강제</translation>
    </message>
    <message>
        <source>Installs this version again</source>
        <translation>이 버전을 다시 설치합니다</translation>
    </message>
    <message>
        <source>Installs this version over the newer one, which is not safe</source>
        <translation>최신 버전 위에 이 버전을 설치합니다(안전하지 않음)</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>아니요</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>닫기</translation>
    </message>
    <message>
        <source>Keeps the installed copy and closes the installer</source>
        <translation>설치된 사본을 유지하고 설치 프로그램을 닫습니다</translation>
    </message>
    <message>
        <source>Keeps the newer version and closes the installer</source>
        <translation>최신 버전을 유지하고 설치 프로그램을 닫습니다</translation>
    </message>
    <message>
        <source>Closes this message and the installer</source>
        <translation>이 메시지와 설치 프로그램을 닫습니다</translation>
    </message>
    <message>
        <source>Please click here to contact Orlumo support.</source>
        <translation>Orlumo 지원 팀에 문의하려면 여기를 클릭하십시오.</translation>
    </message>
    <message>
        <source>Unexpected error.&lt;br&gt;%1</source>
        <translation>예기치 않은 오류가 발생했습니다.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Unexpected server response.&lt;br&gt;%1</source>
        <translation>서버에서 예기치 않은 응답을 받았습니다.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Unexpected error. The URL is empty</source>
        <translation>예기치 않은 오류입니다. URL이 비어 있습니다</translation>
    </message>
    <message>
        <source>Unexpected error. %1 is neither HTTPS nor plain HTTP with a SHA-256 checksum.</source>
        <translation>예기치 않은 오류입니다. %1은(는) HTTPS도 아니고 SHA-256 체크섬이 있는 일반 HTTP도 아닙니다.</translation>
    </message>
    <message>
        <source>Unknown network error occurred (%1).</source>
        <translation>알 수 없는 네트워크 오류가 발생했습니다(%1).</translation>
    </message>
    <message>
        <source>The response of %1 is too large.</source>
        <translation>%1의 응답이 너무 큽니다.</translation>
    </message>
    <message>
        <source>Download was cancelled.</source>
        <translation>다운로드가 취소되었습니다.</translation>
    </message>
    <message>
        <source>Failed to create %1 (%2).</source>
        <translation>%1을(를) 만들지 못했습니다(%2).</translation>
    </message>
    <message>
        <source>I/O failure, %1 (%2)</source>
        <translation>I/O 오류, %1(%2)</translation>
    </message>
    <message>
        <source>No internet connection.</source>
        <translation>인터넷에 연결되어 있지 않습니다.</translation>
    </message>
    <message>
        <source>The downloaded file is corrupted. Re-downloading.</source>
        <translation>다운로드한 파일이 손상되었습니다. 다시 다운로드합니다.</translation>
    </message>
    <message>
        <source>%1 is not available, please try again later.</source>
        <translation>%1을(를) 사용할 수 없습니다. 나중에 다시 시도하십시오.</translation>
    </message>
    <message>
        <source>The proxy server %1 asks for a user name and password, which the launcher cannot give. Please ask your network administrator to let the launcher through, or use a network without this proxy.</source>
        <translation>프록시 서버 %1이(가) 사용자 이름과 암호를 요구하지만 런처는 이를 제공할 수 없습니다. 네트워크 관리자에게 런처를 허용해 달라고 요청하거나 이 프록시가 없는 네트워크를 사용하십시오.</translation>
    </message>
    <message>
        <source>Network error.
Please try again later.</source>
        <translation>네트워크 오류입니다.
나중에 다시 시도하십시오.</translation>
    </message>
    <message>
        <source>Unexpected error. %1</source>
        <translation>예기치 않은 오류입니다. %1</translation>
    </message>
    <message>
        <source>Unexpected error, %1</source>
        <translation>예기치 않은 오류, %1</translation>
    </message>
    <message>
        <source>The installer package changed on disk after it was verified, so nothing was installed.</source>
        <translation>설치 패키지가 확인된 후 디스크에서 변경되어 아무것도 설치되지 않았습니다.</translation>
    </message>
    <message>
        <source>The installer package is not signed with the expected Developer ID Installer certificate, so nothing was installed.</source>
        <translation>설치 패키지가 예상된 Developer ID Installer 인증서로 서명되지 않아 아무것도 설치되지 않았습니다.</translation>
    </message>
    <message>
        <source>The installer package at %1 comes over an unencrypted connection without a checksum, so it cannot be verified.</source>
        <translation>%1의 설치 패키지는 체크섬 없이 암호화되지 않은 연결로 전송되므로 확인할 수 없습니다.</translation>
    </message>
    <message>
        <source>Unsupported installer detected.</source>
        <translation>지원되지 않는 설치 프로그램이 감지되었습니다.</translation>
    </message>
    <message>
        <source>The installer package is a folder (a bundle-style package), which cannot be checked before it is installed, so it was not installed.</source>
        <translation>설치 패키지가 폴더(번들 형식 패키지)여서 설치 전에 확인할 수 없으므로 설치되지 않았습니다.</translation>
    </message>
    <message>
        <source>The administrator password is required to do this.</source>
        <translation>이 작업을 수행하려면 관리자 암호가 필요합니다.</translation>
    </message>
    <message>
        <source>Installation failed (error %1).&lt;br&gt;%2</source>
        <translation>설치하지 못했습니다(오류 %1).&lt;br&gt;%2</translation>
    </message>
    <message>
        <source>Installation failed.&lt;br&gt;%1</source>
        <translation>설치하지 못했습니다.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Uninstallation failed.&lt;br&gt;%1</source>
        <translation>제거하지 못했습니다.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Failed to open the installer package.&lt;br&gt;&lt;br&gt;%1</source>
        <translation>설치 패키지를 열지 못했습니다.&lt;br&gt;&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Failed to unpack the installer package.&lt;br&gt;&lt;br&gt;%1</source>
        <translation>설치 패키지의 압축을 풀지 못했습니다.&lt;br&gt;&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>There is not enough free space on %1 to install Orlumo Depot: it needs %2 and %3 is free. Free some space, then run the Orlumo Depot Launcher again.</source>
        <translation>%1에 Orlumo Depot을 설치할 여유 공간이 부족합니다. %2이(가) 필요하지만 %3만 사용할 수 있습니다. 공간을 확보한 다음 Orlumo Depot Launcher를 다시 실행하십시오.</translation>
    </message>
    <message>
        <source>Unexpected error. %1 points to this computer, so it was not downloaded.</source>
        <translation>예기치 않은 오류입니다. %1이(가) 이 컴퓨터를 가리키므로 다운로드하지 않았습니다.</translation>
    </message>
    <message>
        <source>The installer package was not found in the verified download, so nothing was installed.</source>
        <translation>확인된 다운로드에서 설치 패키지를 찾지 못해 아무것도 설치되지 않았습니다.</translation>
    </message>
    <message>
        <source>Not a regular file</source>
        <translation>일반 파일이 아닙니다</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>장치에 남은 공간이 없습니다</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>디스크 할당량을 초과했습니다</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>권한이 거부되었습니다</translation>
    </message>
    <message>
        <source>Operation not permitted</source>
        <translation>허용되지 않는 작업입니다</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>읽기 전용 파일 시스템입니다</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>파일이나 폴더가 없습니다</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>입출력 오류</translation>
    </message>
    <message>
        <source>Too many levels of symbolic links</source>
        <translation>심볼릭 링크 단계가 너무 많습니다</translation>
    </message>
    <message>
        <source>No such device or address</source>
        <translation>장치나 주소가 없습니다</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>폴더입니다</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>폴더가 아닙니다</translation>
    </message>
    <message>
        <source>File exists</source>
        <translation>파일이 이미 있습니다</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>파일이 너무 큽니다</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>파일 이름이 너무 깁니다</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>열린 파일이 너무 많습니다</translation>
    </message>
    <message>
        <source>Cannot allocate memory</source>
        <translation>메모리를 할당할 수 없습니다</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>장치나 리소스가 사용 중입니다</translation>
    </message>
    <message>
        <source>The extraction was cancelled.</source>
        <translation>압축 풀기가 취소되었습니다.</translation>
    </message>
    <message>
        <source>I/O error (%1)</source>
        <translation>I/O 오류(%1)</translation>
    </message>
    <message>
        <source>The directory %1 is not accessible.</source>
        <translation>폴더 %1에 접근할 수 없습니다.</translation>
    </message>
    <message>
        <source>The archive has more than %1 entries.</source>
        <translation>아카이브 항목이 %1개를 넘습니다.</translation>
    </message>
    <message>
        <source>Error code 1.</source>
        <translation>오류 코드 1.</translation>
    </message>
    <message>
        <source>Error code 2.</source>
        <translation>오류 코드 2.</translation>
    </message>
    <message>
        <source>Error code 3 (%1).</source>
        <translation>오류 코드 3 (%1).</translation>
    </message>
    <message>
        <source>Error code 4 (%1).</source>
        <translation>오류 코드 4 (%1).</translation>
    </message>
    <message>
        <source>Error code 5 (%1).</source>
        <translation>오류 코드 5 (%1).</translation>
    </message>
    <message>
        <source>Error code 6.</source>
        <translation>오류 코드 6.</translation>
    </message>
    <message>
        <source>Error code 7 (%1)</source>
        <translation>오류 코드 7 (%1)</translation>
    </message>
    <message>
        <source>Failed to download the installer package.&lt;br&gt;&lt;br&gt;Unrecognized contents.</source>
        <translation>설치 패키지를 다운로드하지 못했습니다.&lt;br&gt;&lt;br&gt;내용을 인식할 수 없습니다.</translation>
    </message>
    <message>
        <source>Installation failed: the system&apos;s scripting service did not run the installer.&lt;br&gt;%1</source>
        <translation>설치하지 못했습니다: 시스템의 스크립트 서비스가 설치 프로그램을 실행하지 않았습니다.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>An earlier installation of Orlumo Depot is still running. Wait until it has ended, then run the Orlumo Depot Launcher again.</source>
        <translation>Orlumo Depot의 이전 설치가 아직 실행 중입니다. 끝날 때까지 기다린 다음 Orlumo Depot Launcher를 다시 실행하십시오.</translation>
    </message>
    <message>
        <source>Unexpected error, timed out mounting %1</source>
        <translation>예기치 않은 오류, %1을(를) 마운트하는 동안 시간이 초과되었습니다</translation>
    </message>
    <message>
        <source>Unexpected error, couldn&apos;t mount %1</source>
        <translation>예기치 않은 오류, %1을(를) 마운트하지 못했습니다</translation>
    </message>
    <message>
        <source>The installer file is corrupted %1</source>
        <translation>설치 파일이 손상되었습니다: %1</translation>
    </message>
    <message>
        <source>The installer file has unsupported format %1</source>
        <translation>설치 파일의 형식이 지원되지 않습니다: %1</translation>
    </message>
</context>
</TS>
