<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>InstallerWindow</name>
    <message>
        <source>Waiting for Orlumo Depot to quit...</source>
        <translation>Aguardando o Orlumo Depot fechar...</translation>
    </message>
    <message>
        <source>Waiting for an earlier installation to end...</source>
        <translation>Aguardando o fim de uma instalação anterior...</translation>
    </message>
    <message>
        <source>Installing...</source>
        <translation>Instalando...</translation>
    </message>
    <message>
        <source>Downloading installer...</source>
        <translation>Baixando o instalador...</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>CANCELAR</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Baixando...</translation>
    </message>
    <message>
        <source>Orlumo Depot</source>
        <translation>Orlumo Depot</translation>
    </message>
    <message>
        <source>The Orlumo Depot logo</source>
        <translation>O logotipo do Orlumo Depot</translation>
    </message>
    <message>
        <source>What the installer is doing</source>
        <translation>O que o instalador está fazendo</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>Progresso do download</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Stops the download and closes the installer</source>
        <translation>Interrompe o download e fecha o instalador</translation>
    </message>
    <message>
        <source>Installing</source>
        <translation>Instalando</translation>
    </message>
    <message>
        <source>%1 downloaded</source>
        <translation>%1 baixados</translation>
    </message>
    <message>
        <source>%1 of %2 downloaded</source>
        <translation>%1 de %2 baixados</translation>
    </message>
    <message>
        <source>Starting the download</source>
        <translation>Iniciando o download</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Orlumo Depot is running and has to be closed before it can be updated.

Quit Orlumo Depot, then click %1.</source>
        <translation>O Orlumo Depot está em execução e precisa ser fechado antes de ser atualizado.

Feche o Orlumo Depot e clique em %1.</translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation>TENTAR NOVAMENTE</translation>
    </message>
    <message>
        <source>Checks again whether Orlumo Depot has quit</source>
        <translation>Verifica novamente se o Orlumo Depot foi fechado</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>CANCELAR</translation>
    </message>
    <message>
        <source>Leaves Orlumo Depot open and closes the installer without updating</source>
        <translation>Mantém o Orlumo Depot aberto e fecha o instalador sem atualizar</translation>
    </message>
    <message>
        <source>Orlumo Depot was not updated, because it stays open to finish a download.

Run the Orlumo Depot Launcher again when the download is complete.</source>
        <translation>O Orlumo Depot não foi atualizado porque continua aberto para concluir um download.

Execute o Orlumo Depot Launcher novamente quando o download terminar.</translation>
    </message>
    <message>
        <source>Unexpected server response.
Please contact %1.</source>
        <translation>Resposta inesperada do servidor.
Entre em contato com %1.</translation>
    </message>
    <message>
        <source>Failed to download the installer package.

%1</source>
        <translation>Não foi possível baixar o pacote de instalação.

%1</translation>
    </message>
    <message>
        <source>This version of %2 (v%1) is installed already.

Would you like to re-install it?</source>
        <translation>Esta versão do %2 (v%1) já está instalada.

Deseja reinstalá-la?</translation>
    </message>
    <message>
        <source>A newer version of %2 (v%1) is installed already.

Please uninstall it first and then launch this installer again.

Click &quot;%3&quot; button to install over the existing version (not safe).</source>
        <translation>Uma versão mais recente do %2 (v%1) já está instalada.

Desinstale-a primeiro e abra este instalador novamente.

Clique no botão &quot;%3&quot; para instalar sobre a versão existente (não é seguro).</translation>
    </message>
    <message>
        <source>Force</source>
        <translation>Forçar</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>SIM</translation>
    </message>
    <message>
        <source>FORCE</source>
        <translation>FORÇAR</translation>
    </message>
    <message>
        <source>Installs this version again</source>
        <translation>Instala esta versão novamente</translation>
    </message>
    <message>
        <source>Installs this version over the newer one, which is not safe</source>
        <translation>Instala esta versão sobre a mais recente, o que não é seguro</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>NÃO</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>FECHAR</translation>
    </message>
    <message>
        <source>Keeps the installed copy and closes the installer</source>
        <translation>Mantém a cópia instalada e fecha o instalador</translation>
    </message>
    <message>
        <source>Keeps the newer version and closes the installer</source>
        <translation>Mantém a versão mais recente e fecha o instalador</translation>
    </message>
    <message>
        <source>Closes this message and the installer</source>
        <translation>Fecha esta mensagem e o instalador</translation>
    </message>
    <message>
        <source>Please click here to contact Orlumo support.</source>
        <translation>Clique aqui para entrar em contato com o suporte da Orlumo.</translation>
    </message>
    <message>
        <source>Unexpected error.&lt;br&gt;%1</source>
        <translation>Erro inesperado.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Unexpected server response.&lt;br&gt;%1</source>
        <translation>Resposta inesperada do servidor.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Unexpected error. The URL is empty</source>
        <translation>Erro inesperado. A URL está vazia</translation>
    </message>
    <message>
        <source>Unexpected error. %1 is neither HTTPS nor plain HTTP with a SHA-256 checksum.</source>
        <translation>Erro inesperado. %1 não é HTTPS nem HTTP simples com uma soma de verificação SHA-256.</translation>
    </message>
    <message>
        <source>Unknown network error occurred (%1).</source>
        <translation>Ocorreu um erro de rede desconhecido (%1).</translation>
    </message>
    <message>
        <source>The response of %1 is too large.</source>
        <translation>A resposta de %1 é grande demais.</translation>
    </message>
    <message>
        <source>Download was cancelled.</source>
        <translation>O download foi cancelado.</translation>
    </message>
    <message>
        <source>Failed to create %1 (%2).</source>
        <translation>Não foi possível criar %1 (%2).</translation>
    </message>
    <message>
        <source>I/O failure, %1 (%2)</source>
        <translation>Falha de E/S, %1 (%2)</translation>
    </message>
    <message>
        <source>No internet connection.</source>
        <translation>Sem conexão com a internet.</translation>
    </message>
    <message>
        <source>The downloaded file is corrupted. Re-downloading.</source>
        <translation>O arquivo baixado está corrompido. Baixando novamente.</translation>
    </message>
    <message>
        <source>%1 is not available, please try again later.</source>
        <translation>%1 não está disponível. Tente novamente mais tarde.</translation>
    </message>
    <message>
        <source>The proxy server %1 asks for a user name and password, which the launcher cannot give. Please ask your network administrator to let the launcher through, or use a network without this proxy.</source>
        <translation>O servidor proxy %1 pede um nome de usuário e uma senha que o inicializador não pode fornecer. Peça ao administrador da rede para liberar o inicializador ou use uma rede sem esse proxy.</translation>
    </message>
    <message>
        <source>Network error.
Please try again later.</source>
        <translation>Erro de rede.
Tente novamente mais tarde.</translation>
    </message>
    <message>
        <source>Unexpected error. %1</source>
        <translation>Erro inesperado. %1</translation>
    </message>
    <message>
        <source>Unexpected error, %1</source>
        <translation>Erro inesperado, %1</translation>
    </message>
    <message>
        <source>The installer package changed on disk after it was verified, so nothing was installed.</source>
        <translation>O pacote de instalação mudou no disco depois de ser verificado, por isso nada foi instalado.</translation>
    </message>
    <message>
        <source>The installer package is not signed with the expected Developer ID Installer certificate, so nothing was installed.</source>
        <translation>O pacote de instalação não está assinado com o certificado Developer ID Installer esperado, por isso nada foi instalado.</translation>
    </message>
    <message>
        <source>The installer package at %1 comes over an unencrypted connection without a checksum, so it cannot be verified.</source>
        <translation>O pacote de instalação em %1 chega por uma conexão não criptografada sem soma de verificação, por isso não pode ser verificado.</translation>
    </message>
    <message>
        <source>Unsupported installer detected.</source>
        <translation>Instalador não compatível detectado.</translation>
    </message>
    <message>
        <source>The installer package is a folder (a bundle-style package), which cannot be checked before it is installed, so it was not installed.</source>
        <translation>O pacote de instalação é uma pasta (um pacote no formato bundle), que não pode ser verificada antes da instalação, por isso não foi instalado.</translation>
    </message>
    <message>
        <source>The administrator password is required to do this.</source>
        <translation>A senha de administrador é necessária para fazer isso.</translation>
    </message>
    <message>
        <source>Installation failed (error %1).&lt;br&gt;%2</source>
        <translation>A instalação falhou (erro %1).&lt;br&gt;%2</translation>
    </message>
    <message>
        <source>Installation failed.&lt;br&gt;%1</source>
        <translation>A instalação falhou.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Uninstallation failed.&lt;br&gt;%1</source>
        <translation>Falha na desinstalação.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Failed to open the installer package.&lt;br&gt;&lt;br&gt;%1</source>
        <translation>Não foi possível abrir o pacote de instalação.&lt;br&gt;&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Failed to unpack the installer package.&lt;br&gt;&lt;br&gt;%1</source>
        <translation>Não foi possível descompactar o pacote de instalação.&lt;br&gt;&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>There is not enough free space on %1 to install Orlumo Depot: it needs %2 and %3 is free. Free some space, then run the Orlumo Depot Launcher again.</source>
        <translation>Não há espaço livre suficiente em %1 para instalar o Orlumo Depot: são necessários %2 e há %3 livres. Libere espaço e execute o Orlumo Depot Launcher novamente.</translation>
    </message>
    <message>
        <source>Unexpected error. %1 points to this computer, so it was not downloaded.</source>
        <translation>Erro inesperado. %1 aponta para este computador, por isso não foi baixado.</translation>
    </message>
    <message>
        <source>The installer package was not found in the verified download, so nothing was installed.</source>
        <translation>O pacote de instalação não foi encontrado no download verificado, por isso nada foi instalado.</translation>
    </message>
    <message>
        <source>Not a regular file</source>
        <translation>Não é um arquivo comum</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>Não há espaço disponível no dispositivo</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>Cota de disco excedida</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>Permissão negada</translation>
    </message>
    <message>
        <source>Operation not permitted</source>
        <translation>Operação não permitida</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>Sistema de arquivos somente leitura</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>Arquivo ou pasta inexistente</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>Erro de entrada/saída</translation>
    </message>
    <message>
        <source>Too many levels of symbolic links</source>
        <translation>Níveis demais de links simbólicos</translation>
    </message>
    <message>
        <source>No such device or address</source>
        <translation>Dispositivo ou endereço inexistente</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>É uma pasta</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>Não é uma pasta</translation>
    </message>
    <message>
        <source>File exists</source>
        <translation>O arquivo já existe</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>Arquivo grande demais</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>Nome de arquivo longo demais</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>Arquivos abertos demais</translation>
    </message>
    <message>
        <source>Cannot allocate memory</source>
        <translation>Não é possível alocar memória</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>Dispositivo ou recurso ocupado</translation>
    </message>
    <message>
        <source>The extraction was cancelled.</source>
        <translation>A extração foi cancelada.</translation>
    </message>
    <message>
        <source>I/O error (%1)</source>
        <translation>Erro de E/S (%1)</translation>
    </message>
    <message>
        <source>The directory %1 is not accessible.</source>
        <translation>Não é possível acessar a pasta %1.</translation>
    </message>
    <message>
        <source>The archive has more than %1 entries.</source>
        <translation>O arquivo compactado tem mais de %1 itens.</translation>
    </message>
    <message>
        <source>Error code 1.</source>
        <translation>Código de erro 1.</translation>
    </message>
    <message>
        <source>Error code 2.</source>
        <translation>Código de erro 2.</translation>
    </message>
    <message>
        <source>Error code 3 (%1).</source>
        <translation>Código de erro 3 (%1).</translation>
    </message>
    <message>
        <source>Error code 4 (%1).</source>
        <translation>Código de erro 4 (%1).</translation>
    </message>
    <message>
        <source>Error code 5 (%1).</source>
        <translation>Código de erro 5 (%1).</translation>
    </message>
    <message>
        <source>Error code 6.</source>
        <translation>Código de erro 6.</translation>
    </message>
    <message>
        <source>Error code 7 (%1)</source>
        <translation>Código de erro 7 (%1)</translation>
    </message>
    <message>
        <source>Failed to download the installer package.&lt;br&gt;&lt;br&gt;Unrecognized contents.</source>
        <translation>Não foi possível baixar o pacote de instalação.&lt;br&gt;&lt;br&gt;Conteúdo não reconhecido.</translation>
    </message>
    <message>
        <source>Installation failed: the system&apos;s scripting service did not run the installer.&lt;br&gt;%1</source>
        <translation>Falha na instalação: o serviço de scripts do sistema não executou o instalador.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>An earlier installation of Orlumo Depot is still running. Wait until it has ended, then run the Orlumo Depot Launcher again.</source>
        <translation>Uma instalação anterior do Orlumo Depot ainda está em andamento. Aguarde até que ela termine e execute o Orlumo Depot Launcher novamente.</translation>
    </message>
    <message>
        <source>Unexpected error, timed out mounting %1</source>
        <translation>Erro inesperado, tempo esgotado ao montar %1</translation>
    </message>
    <message>
        <source>Unexpected error, couldn&apos;t mount %1</source>
        <translation>Erro inesperado, não foi possível montar %1</translation>
    </message>
    <message>
        <source>The installer file is corrupted %1</source>
        <translation>O arquivo de instalação está corrompido: %1</translation>
    </message>
    <message>
        <source>The installer file has unsupported format %1</source>
        <translation>O arquivo de instalação tem um formato não compatível: %1</translation>
    </message>
</context>
</TS>
