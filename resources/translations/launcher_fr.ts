<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>InstallerWindow</name>
    <message>
        <source>Waiting for Orlumo Depot to quit...</source>
        <translation>Attente de la fermeture d’Orlumo Depot...</translation>
    </message>
    <message>
        <source>Waiting for an earlier installation to end...</source>
        <translation>Attente de la fin d’une installation précédente...</translation>
    </message>
    <message>
        <source>Installing...</source>
        <translation>Installation...</translation>
    </message>
    <message>
        <source>Downloading installer...</source>
        <translation>Téléchargement du programme d’installation...</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ANNULER</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Téléchargement...</translation>
    </message>
    <message>
        <source>Orlumo Depot</source>
        <translation>Orlumo Depot</translation>
    </message>
    <message>
        <source>The Orlumo Depot logo</source>
        <translation>Le logo d’Orlumo Depot</translation>
    </message>
    <message>
        <source>What the installer is doing</source>
        <translation>Ce que fait le programme d’installation</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>Progression du téléchargement</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Stops the download and closes the installer</source>
        <translation>Arrête le téléchargement et ferme le programme d’installation</translation>
    </message>
    <message>
        <source>Installing</source>
        <translation>Installation en cours</translation>
    </message>
    <message>
        <source>%1 downloaded</source>
        <translation>%1 téléchargés</translation>
    </message>
    <message>
        <source>%1 of %2 downloaded</source>
        <translation>%1 sur %2 téléchargés</translation>
    </message>
    <message>
        <source>Starting the download</source>
        <translation>Démarrage du téléchargement</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Orlumo Depot is running and has to be closed before it can be updated.

Quit Orlumo Depot, then click %1.</source>
        <translation>Orlumo Depot est ouvert et doit être fermé avant de pouvoir être mis à jour.

Quittez Orlumo Depot, puis cliquez sur %1.</translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation>RÉESSAYER</translation>
    </message>
    <message>
        <source>Checks again whether Orlumo Depot has quit</source>
        <translation>Vérifie à nouveau si Orlumo Depot est fermé</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ANNULER</translation>
    </message>
    <message>
        <source>Leaves Orlumo Depot open and closes the installer without updating</source>
        <translation>Laisse Orlumo Depot ouvert et ferme le programme d’installation sans mise à jour</translation>
    </message>
    <message>
        <source>Orlumo Depot was not updated, because it stays open to finish a download.

Run the Orlumo Depot Launcher again when the download is complete.</source>
        <translation>Orlumo Depot n’a pas été mis à jour, car il reste ouvert pour terminer un téléchargement.

Relancez Orlumo Depot Launcher une fois le téléchargement terminé.</translation>
    </message>
    <message>
        <source>Unexpected server response.
Please contact %1.</source>
        <translation>Réponse inattendue du serveur.
Veuillez contacter %1.</translation>
    </message>
    <message>
        <source>Failed to download the installer package.

%1</source>
        <translation>Impossible de télécharger le paquet d’installation.

%1</translation>
    </message>
    <message>
        <source>This version of %2 (v%1) is installed already.

Would you like to re-install it?</source>
        <translation>Cette version de %2 (v%1) est déjà installée.

Voulez-vous la réinstaller ?</translation>
    </message>
    <message>
        <source>A newer version of %2 (v%1) is installed already.

Please uninstall it first and then launch this installer again.

Click &quot;%3&quot; button to install over the existing version (not safe).</source>
        <translation>Une version plus récente de %2 (v%1) est déjà installée.

Veuillez d’abord la désinstaller, puis relancer ce programme d’installation.

Cliquez sur le bouton « %3 » pour installer par-dessus la version existante (risqué).</translation>
    </message>
    <message>
        <source>Force</source>
        <translation>Forcer</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>OUI</translation>
    </message>
    <message>
        <source>FORCE</source>
        <translation>FORCER</translation>
    </message>
    <message>
        <source>Installs this version again</source>
        <translation>Réinstalle cette version</translation>
    </message>
    <message>
        <source>Installs this version over the newer one, which is not safe</source>
        <translation>Installe cette version par-dessus la plus récente, ce qui est risqué</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>NON</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>FERMER</translation>
    </message>
    <message>
        <source>Keeps the installed copy and closes the installer</source>
        <translation>Conserve la copie installée et ferme le programme d’installation</translation>
    </message>
    <message>
        <source>Keeps the newer version and closes the installer</source>
        <translation>Conserve la version plus récente et ferme le programme d’installation</translation>
    </message>
    <message>
        <source>Closes this message and the installer</source>
        <translation>Ferme ce message et le programme d’installation</translation>
    </message>
    <message>
        <source>Please click here to contact Orlumo support.</source>
        <translation>Cliquez ici pour contacter l’assistance Orlumo.</translation>
    </message>
    <message>
        <source>Unexpected error.&lt;br&gt;%1</source>
        <translation>Erreur inattendue.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Unexpected server response.&lt;br&gt;%1</source>
        <translation>Réponse inattendue du serveur.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Unexpected error. The URL is empty</source>
        <translation>Erreur inattendue. L’URL est vide</translation>
    </message>
    <message>
        <source>Unexpected error. %1 is neither HTTPS nor plain HTTP with a SHA-256 checksum.</source>
        <translation>Erreur inattendue. %1 n’est ni en HTTPS ni en HTTP simple avec une somme de contrôle SHA-256.</translation>
    </message>
    <message>
        <source>Unknown network error occurred (%1).</source>
        <translation>Une erreur réseau inconnue s’est produite (%1).</translation>
    </message>
    <message>
        <source>The response of %1 is too large.</source>
        <translation>La réponse de %1 est trop volumineuse.</translation>
    </message>
    <message>
        <source>Download was cancelled.</source>
        <translation>Le téléchargement a été annulé.</translation>
    </message>
    <message>
        <source>Failed to create %1 (%2).</source>
        <translation>Impossible de créer %1 (%2).</translation>
    </message>
    <message>
        <source>I/O failure, %1 (%2)</source>
        <translation>Erreur d’entrée/sortie, %1 (%2)</translation>
    </message>
    <message>
        <source>No internet connection.</source>
        <translation>Aucune connexion Internet.</translation>
    </message>
    <message>
        <source>The downloaded file is corrupted. Re-downloading.</source>
        <translation>Le fichier téléchargé est endommagé. Nouveau téléchargement.</translation>
    </message>
    <message>
        <source>%1 is not available, please try again later.</source>
        <translation>%1 n’est pas disponible. Veuillez réessayer plus tard.</translation>
    </message>
    <message>
        <source>The proxy server %1 asks for a user name and password, which the launcher cannot give. Please ask your network administrator to let the launcher through, or use a network without this proxy.</source>
        <translation>Le serveur proxy %1 demande un nom d’utilisateur et un mot de passe que le lanceur ne peut pas fournir. Demandez à votre administrateur réseau de laisser passer le lanceur, ou utilisez un réseau sans ce proxy.</translation>
    </message>
    <message>
        <source>Network error.
Please try again later.</source>
        <translation>Erreur réseau.
Veuillez réessayer plus tard.</translation>
    </message>
    <message>
        <source>Unexpected error. %1</source>
        <translation>Erreur inattendue. %1</translation>
    </message>
    <message>
        <source>Unexpected error, %1</source>
        <translation>Erreur inattendue, %1</translation>
    </message>
    <message>
        <source>The installer package changed on disk after it was verified, so nothing was installed.</source>
        <translation>Le paquet d’installation a changé sur le disque après sa vérification ; rien n’a donc été installé.</translation>
    </message>
    <message>
        <source>The installer package is not signed with the expected Developer ID Installer certificate, so nothing was installed.</source>
        <translation>Le paquet d’installation n’est pas signé avec le certificat Developer ID Installer attendu ; rien n’a donc été installé.</translation>
    </message>
    <message>
        <source>The installer package at %1 comes over an unencrypted connection without a checksum, so it cannot be verified.</source>
        <translation>Le paquet d’installation situé à %1 arrive par une connexion non chiffrée sans somme de contrôle ; il ne peut donc pas être vérifié.</translation>
    </message>
    <message>
        <source>Unsupported installer detected.</source>
        <translation>Programme d’installation non pris en charge détecté.</translation>
    </message>
    <message>
        <source>The installer package is a folder (a bundle-style package), which cannot be checked before it is installed, so it was not installed.</source>
        <translation>Le paquet d’installation est un dossier (un paquet de type bundle), qui ne peut pas être vérifié avant son installation ; il n’a donc pas été installé.</translation>
    </message>
    <message>
        <source>The administrator password is required to do this.</source>
        <translation>Le mot de passe administrateur est nécessaire pour effectuer cette opération.</translation>
    </message>
    <message>
        <source>Installation failed (error %1).&lt;br&gt;%2</source>
        <translation>L’installation a échoué (erreur %1).&lt;br&gt;%2</translation>
    </message>
    <message>
        <source>Installation failed.&lt;br&gt;%1</source>
        <translation>L’installation a échoué.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Uninstallation failed.&lt;br&gt;%1</source>
        <translation>La désinstallation a échoué.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Failed to open the installer package.&lt;br&gt;&lt;br&gt;%1</source>
        <translation>Impossible d’ouvrir le paquet d’installation.&lt;br&gt;&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Failed to unpack the installer package.&lt;br&gt;&lt;br&gt;%1</source>
        <translation>Impossible de décompresser le paquet d’installation.&lt;br&gt;&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>There is not enough free space on %1 to install Orlumo Depot: it needs %2 and %3 is free. Free some space, then run the Orlumo Depot Launcher again.</source>
        <translation>Il n’y a pas assez d’espace libre sur %1 pour installer Orlumo Depot : il faut %2 et %3 sont libres. Libérez de l’espace, puis relancez Orlumo Depot Launcher.</translation>
    </message>
    <message>
        <source>Unexpected error. %1 points to this computer, so it was not downloaded.</source>
        <translation>Erreur inattendue. %1 pointe vers cet ordinateur ; le fichier n’a donc pas été téléchargé.</translation>
    </message>
    <message>
        <source>The installer package was not found in the verified download, so nothing was installed.</source>
        <translation>Le paquet d’installation est introuvable dans le téléchargement vérifié ; rien n’a donc été installé.</translation>
    </message>
    <message>
        <source>Not a regular file</source>
        <translation>Ce n’est pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>Plus d’espace disponible sur l’appareil</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>Quota de disque dépassé</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>Permission refusée</translation>
    </message>
    <message>
        <source>Operation not permitted</source>
        <translation>Opération non autorisée</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>Système de fichiers en lecture seule</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>Fichier ou dossier introuvable</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>Erreur d’entrée/sortie</translation>
    </message>
    <message>
        <source>Too many levels of symbolic links</source>
        <translation>Trop de niveaux de liens symboliques</translation>
    </message>
    <message>
        <source>No such device or address</source>
        <translation>Appareil ou adresse introuvable</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>C’est un dossier</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>Ce n’est pas un dossier</translation>
    </message>
    <message>
        <source>File exists</source>
        <translation>Le fichier existe déjà</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>Fichier trop volumineux</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>Nom de fichier trop long</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>Trop de fichiers ouverts</translation>
    </message>
    <message>
        <source>Cannot allocate memory</source>
        <translation>Impossible d’allouer de la mémoire</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>Appareil ou ressource occupé</translation>
    </message>
    <message>
        <source>The extraction was cancelled.</source>
        <translation>L’extraction a été annulée.</translation>
    </message>
    <message>
        <source>I/O error (%1)</source>
        <translation>Erreur d’entrée/sortie (%1)</translation>
    </message>
    <message>
        <source>The directory %1 is not accessible.</source>
        <translation>Le dossier %1 n’est pas accessible.</translation>
    </message>
    <message>
        <source>The archive has more than %1 entries.</source>
        <translation>L’archive contient plus de %1 éléments.</translation>
    </message>
    <message>
        <source>Error code 1.</source>
        <translation>Code d’erreur 1.</translation>
    </message>
    <message>
        <source>Error code 2.</source>
        <translation>Code d’erreur 2.</translation>
    </message>
    <message>
        <source>Error code 3 (%1).</source>
        <translation>Code d’erreur 3 (%1).</translation>
    </message>
    <message>
        <source>Error code 4 (%1).</source>
        <translation>Code d’erreur 4 (%1).</translation>
    </message>
    <message>
        <source>Error code 5 (%1).</source>
        <translation>Code d’erreur 5 (%1).</translation>
    </message>
    <message>
        <source>Error code 6.</source>
        <translation>Code d’erreur 6.</translation>
    </message>
    <message>
        <source>Error code 7 (%1)</source>
        <translation>Code d’erreur 7 (%1)</translation>
    </message>
    <message>
        <source>Failed to download the installer package.&lt;br&gt;&lt;br&gt;Unrecognized contents.</source>
        <translation>Impossible de télécharger le paquet d’installation.&lt;br&gt;&lt;br&gt;Contenu non reconnu.</translation>
    </message>
    <message>
        <source>Installation failed: the system&apos;s scripting service did not run the installer.&lt;br&gt;%1</source>
        <translation>L’installation a échoué : le service de scripts du système n’a pas exécuté le programme d’installation.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>An earlier installation of Orlumo Depot is still running. Wait until it has ended, then run the Orlumo Depot Launcher again.</source>
        <translation>Une installation précédente d’Orlumo Depot est toujours en cours. Attendez qu’elle soit terminée, puis relancez Orlumo Depot Launcher.</translation>
    </message>
    <message>
        <source>Unexpected error, timed out mounting %1</source>
        <translation>Erreur inattendue, délai dépassé lors du montage de %1</translation>
    </message>
    <message>
        <source>Unexpected error, couldn&apos;t mount %1</source>
        <translation>Erreur inattendue, impossible de monter %1</translation>
    </message>
    <message>
        <source>The installer file is corrupted %1</source>
        <translation>Le fichier d’installation est endommagé : %1</translation>
    </message>
    <message>
        <source>The installer file has unsupported format %1</source>
        <translation>Le fichier d’installation a un format non pris en charge : %1</translation>
    </message>
</context>
</TS>
