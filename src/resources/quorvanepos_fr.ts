<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en">
<context>
    <name>LoginDialog</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Enter password</source>
        <translation>Entrez le mot de passe</translation>
    </message>
    <message>
        <source>Enter username</source>
        <translation>Entrez le nom d'utilisateur</translation>
    </message>
    <message>
        <source>Forgot password?</source>
        <translation>Mot de passe oublié ?</translation>
    </message>
    <message>
        <source>QUORVANE POS</source>
        <translation>QUORVANE POS</translation>
    </message>
    <message>
        <source>QUORVANE POS - Login</source>
        <translation>QUORVANE POS - Connexion</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Connexion</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Mot de passe :</translation>
    </message>
    <message>
        <source>Please enter username and password</source>
        <translation>Veuillez entrer le nom d'utilisateur et le mot de passe</translation>
    </message>
    <message>
        <source>Please log in to continue</source>
        <translation>Veuillez vous connecter pour continuer</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>Nom d'utilisateur :</translation>
    </message>
</context>
</TS>
